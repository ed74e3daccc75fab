# Installing a man page made from its template when the files are
# installed, so that the paths it names are the ones installed to: the
# prefix of cmake --install --prefix, or CPack's /usr for the package, not
# the one configured. Debian's policy has man pages compressed with gzip -9
# and no name or time stamp, so the same page gives the same bytes.

# tardix_install_man_page(TEMPLATE NAME): installs TEMPLATE, configured
# with @ONLY, as man1/NAME.gz. Besides the project's variables known now
# (TARDIX_PRODUCT_VERSION_TEXT), the template may use
# @TARDIX_INSTALLED_BINDIR@, the programs' folder under the install prefix.
function(tardix_install_man_page template name)
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/installed/${name})
  install(CODE "
    set(TARDIX_PRODUCT_VERSION_TEXT [[${TARDIX_PRODUCT_VERSION_TEXT}]])
    set(tardix_bindir [[${CMAKE_INSTALL_BINDIR}]])
    if(IS_ABSOLUTE \"\${tardix_bindir}\")
      set(TARDIX_INSTALLED_BINDIR \"\${tardix_bindir}\")
    else()
      set(TARDIX_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}/\${tardix_bindir}\")
    endif()
    configure_file([[${template}]] [[${staged}]] @ONLY)
    execute_process(COMMAND gzip -9 -n -c [[${staged}]] OUTPUT_FILE [[${staged}.gz]]
      COMMAND_ERROR_IS_FATAL ANY)
  ")
  install(FILES ${staged}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
