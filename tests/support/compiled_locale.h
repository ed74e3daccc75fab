// A C-library locale compiled for a test with localedef(1) into a temporary
// folder and made the process's locale through LOCPATH and setlocale(3), so a
// test sees what a user with that locale sees without the machine having it
// installed. Not thread-safe: set it while no other thread formats numbers.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

extern char** environ;

namespace tardix::testing_support {

class CompiledLocale {
 public:
  // Compiles `source` (e.g. "de_DE") in `charmap` (e.g. "UTF-8") under the
  // name "<source>.<charmap>". Usable() says whether that worked.
  CompiledLocale(const std::string& source, const std::string& charmap) : name_(source + "." + charmap) {
    std::string folder_template = (std::filesystem::temp_directory_path() / "tardix-locale-XXXXXX").string();
    if (mkdtemp(folder_template.data()) == nullptr) return;
    folder_ = folder_template;
    const std::string output = (*folder_ / name_).string();
    const char* argv[] = {"localedef", "-i", source.c_str(), "-f", charmap.c_str(), output.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return;
    // localedef exits with 1 for warnings it still wrote the locale through.
    usable_ = WIFEXITED(status) && WEXITSTATUS(status) <= 1 && std::filesystem::exists(output + "/LC_NUMERIC");
  }
  ~CompiledLocale() {
    Restore();
    if (folder_) {
      std::error_code ignored;
      std::filesystem::remove_all(*folder_, ignored);
    }
  }
  CompiledLocale(const CompiledLocale&) = delete;
  CompiledLocale& operator=(const CompiledLocale&) = delete;

  bool Usable() const { return usable_; }
  const std::string& Name() const { return name_; }

  // Makes it the locale of every category, as a desktop session's LANG does;
  // false when the C library refused it. The destructor puts back the
  // locale and LOCPATH that were there before.
  bool Apply() {
    if (!usable_) return false;
    if (!saved_locale_) {
      saved_locale_ = std::setlocale(LC_ALL, nullptr);
      if (const char* path = std::getenv("LOCPATH")) saved_locpath_ = path;
    }
    setenv("LOCPATH", folder_->c_str(), 1);
    return std::setlocale(LC_ALL, name_.c_str()) != nullptr;
  }

 private:
  void Restore() {
    if (!saved_locale_) return;
    if (saved_locpath_) {
      setenv("LOCPATH", saved_locpath_->c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
    std::setlocale(LC_ALL, saved_locale_->c_str());
    saved_locale_.reset();
  }

  std::string name_;
  std::optional<std::filesystem::path> folder_;
  bool usable_ = false;
  std::optional<std::string> saved_locale_;
  std::optional<std::string> saved_locpath_;
};

}  // namespace tardix::testing_support
