// The compiled-in pictures: each loads at its size with a transparent
// background, the disabled looks are grey, and the icons use them.
#include "widget_kit/pictures.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace tardix {
namespace {

// Pixels in a form where every fully transparent pixel compares equal,
// whatever colour its file gave it, and where a colour space noted in a
// file does not count.
QImage Pixels(const QImage& image) {
  QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  pixels.setColorSpace(QColorSpace());
  return pixels;
}

QImage Pixels(const char* path) { return Pixels(QImage(QString::fromLatin1(path))); }

struct PictureRow {
  const char* name;
  const char* path;
  int width;
  int height;
  bool grey;  // a disabled look: grey and white only
};

const PictureRow kPictures[] = {
    {"ProgramIcon", kProgramIconPicture, 32, 32, false},
    {"Chip", kChipPicture, 16, 16, false},
    {"ArrowDown", kArrowDownPicture, 16, 24, false},
    {"ArrowDownDisabled", kArrowDownDisabledPicture, 16, 24, true},
    {"ArrowUp", kArrowUpPicture, 16, 24, false},
    {"ArrowUpDisabled", kArrowUpDisabledPicture, 16, 24, true},
    {"Launch", kLaunchPicture, 16, 16, false},
    {"LaunchDisabled", kLaunchDisabledPicture, 16, 16, true},
};

class PictureTest : public testing::TestWithParam<PictureRow> {
 protected:
  static QImage Load(const char* path) {
    InitPictures();
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
  }
};

TEST_P(PictureTest, LoadsAtItsSizeWithTransparentCorners) {
  const PictureRow& row = GetParam();
  const QImage image = Load(row.path);
  ASSERT_FALSE(image.isNull()) << row.path;
  EXPECT_EQ(image.width(), row.width);
  EXPECT_EQ(image.height(), row.height);
  for (const QPoint corner : {QPoint(0, 0), QPoint(row.width - 1, 0), QPoint(0, row.height - 1),
                              QPoint(row.width - 1, row.height - 1)}) {
    EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();
  }
}

TEST_P(PictureTest, UsesAtMostSixteenColoursAndShowsSomething) {
  const PictureRow& row = GetParam();
  const QImage image = Load(row.path);
  ASSERT_FALSE(image.isNull());
  std::set<QRgb> colours;
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      colours.insert(pixel);
      if (qAlpha(pixel) == 255) ++opaque;
      // A pixel is either fully transparent or fully opaque: no soft
      // edges that would fringe on a differently coloured button.
      EXPECT_TRUE(qAlpha(pixel) == 0 || qAlpha(pixel) == 255);
    }
  }
  EXPECT_LE(colours.size(), 16u);
  EXPECT_GT(opaque, image.width() * image.height() / 10);
}

TEST_P(PictureTest, DisabledLooksAreGreyAndOthersAreNot) {
  const PictureRow& row = GetParam();
  const QImage image = Load(row.path);
  ASSERT_FALSE(image.isNull());
  bool coloured = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) != 0 && (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))) {
        coloured = true;
      }
    }
  }
  EXPECT_EQ(coloured, !row.grey);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureTest, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<PictureRow>& info) {
                           return std::string(info.param.name);
                         });

// The icon of a button shows the grey outline, not Qt's own greyed copy of
// the normal picture, when the button is disabled.
struct ButtonIconRow {
  const char* name;
  const char* normal;
  const char* disabled;
  QSize size;
};

const ButtonIconRow kButtonIcons[] = {
    {"Down", kArrowDownPicture, kArrowDownDisabledPicture, QSize(16, 24)},
    {"Up", kArrowUpPicture, kArrowUpDisabledPicture, QSize(16, 24)},
    {"Launch", kLaunchPicture, kLaunchDisabledPicture, QSize(16, 16)},
};

class ButtonIconTest : public testing::TestWithParam<ButtonIconRow> {};

TEST_P(ButtonIconTest, NormalAndDisabledModesShowTheirOwnPictures) {
  const ButtonIconRow& row = GetParam();
  const QIcon icon = ButtonIcon(row.normal, row.disabled);
  const auto image = [&](QIcon::Mode mode) {
    return Pixels(icon.pixmap(row.size, 1.0, mode).toImage());
  };
  const QImage normal = Pixels(row.normal);
  const QImage disabled = Pixels(row.disabled);
  EXPECT_EQ(image(QIcon::Normal), normal);
  EXPECT_EQ(image(QIcon::Disabled), disabled);
  EXPECT_NE(normal, disabled);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonIconTest, testing::ValuesIn(kButtonIcons),
                         [](const testing::TestParamInfo<ButtonIconRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(ProgramIconTest, IsTheThirtyTwoPixelChip) {
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(Pixels(icon.pixmap(QSize(32, 32), 1.0).toImage()), Pixels(kProgramIconPicture));
}

// The desktop's copy of the icon is a PNG made from the same picture; the
// two must not drift apart.
TEST(ProgramIconTest, DesktopPngMatchesTheCompiledInIcon) {
  const QImage png = Pixels(TARDIX_RESOURCES_DIR "/tardix.png");
  ASSERT_FALSE(png.isNull());
  InitPictures();
  EXPECT_EQ(png, Pixels(kProgramIconPicture));
}

}  // namespace
}  // namespace tardix
