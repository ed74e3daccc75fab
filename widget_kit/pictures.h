// The pictures compiled into the program (resources/resources.qrc): the
// program icon and the pictures of the buttons, with their disabled looks.
// Call these on the GUI thread, after the QApplication exists.
#pragma once

#include <QIcon>

namespace tardix {

// 32 x 32, 16 colours: a black chip with yellow pins at a slant. Also the
// window icon and the picture of the About box.
inline constexpr char kProgramIconPicture[] = ":/tardix/tardix.xpm";
// 16 x 16: Button1's black chip with yellow pins.
inline constexpr char kChipPicture[] = ":/tardix/chip.xpm";
// 16 x 24: the red arrows of Down and Up, and their grey outlines.
inline constexpr char kArrowDownPicture[] = ":/tardix/arrow_down.xpm";
inline constexpr char kArrowDownDisabledPicture[] = ":/tardix/arrow_down_disabled.xpm";
inline constexpr char kArrowUpPicture[] = ":/tardix/arrow_up.xpm";
inline constexpr char kArrowUpDisabledPicture[] = ":/tardix/arrow_up_disabled.xpm";
// 16 x 16: Launch's green round push-button, and its grey outline.
inline constexpr char kLaunchPicture[] = ":/tardix/launch.xpm";
inline constexpr char kLaunchDisabledPicture[] = ":/tardix/launch_disabled.xpm";
// The properties dialog: a green tick and a red cross (16 x 16), and the
// spin button's black triangles (7 x 4).
inline constexpr char kOkPicture[] = ":/tardix/properties_ok.xpm";
inline constexpr char kCancelPicture[] = ":/tardix/properties_cancel.xpm";
inline constexpr char kSpinUpPicture[] = ":/tardix/properties_up.xpm";
inline constexpr char kSpinDownPicture[] = ":/tardix/properties_down.xpm";

// Registers the compiled-in pictures. The resources live in a static
// library, whose registration the linker may drop unless something calls
// this; every function below calls it, so only code that opens a picture by
// its path alone needs it. Calling it more than once is harmless.
void InitPictures();

// An icon showing `normal`, and `disabled` instead of Qt's own greyed
// rendering when its button is disabled. Without a disabled picture
// (nullptr) Qt greys `normal` itself.
QIcon ButtonIcon(const char* normal, const char* disabled = nullptr);

// The program icon (kProgramIconPicture).
QIcon ProgramIcon();

}  // namespace tardix
