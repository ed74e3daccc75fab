// The gauge as it is painted: the percentage in the background's colour
// over the filled part and in the bar's colour over the empty part, in
// solid pixels of the two colours, wherever the bar ends.
#include "widget_kit/gauge.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include "widget_kit/window_font.h"

namespace tardix {
namespace {

struct Row {
  const char* shows;
  int value;
};

class GaugePainting : public testing::TestWithParam<Row> {};

TEST_P(GaugePainting, TheTextIsReadableOverBothParts) {
  TGauge gauge;
  gauge.setFont(WindowFont(11));  // as in the main window
  gauge.resize(97, 25);           // Gauge1's size
  gauge.SetProgress(GetParam().value);
  const QImage image = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), QSize(97, 25));

  const QRect inner = gauge.rect().adjusted(1, 1, -1, -1);
  const int filled_end = inner.left() + inner.width() * GetParam().value / 100;  // first empty column
  const QRect text = QFontMetrics(gauge.font()).boundingRect(inner, Qt::AlignCenter, gauge.PercentText());
  int text_on_bar = 0;
  int text_on_empty = 0;
  for (int y = text.top(); y <= text.bottom(); ++y) {
    for (int x = text.left(); x <= text.right(); ++x) {
      if (!inner.contains(x, y)) continue;
      const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
      const bool on_bar = x < filled_end;
      // Only the two colours: a grey pixel is text that neither part shows well.
      ASSERT_TRUE(pixel == 0x000000 || pixel == 0xFFFFFF)
          << GetParam().shows << ": pixel " << x << "," << y << " is #" << std::hex << pixel;
      if (on_bar && pixel == 0xFFFFFF) ++text_on_bar;
      if (!on_bar && pixel == 0x000000) ++text_on_empty;
    }
  }
  const int bar_columns = std::clamp(filled_end, text.left(), text.right() + 1) - text.left();
  const int empty_columns = text.width() - bar_columns;
  // A part that holds a good share of the text shows some of it.
  if (bar_columns * 4 >= text.width()) EXPECT_GT(text_on_bar, 0) << GetParam().shows << ": no text over the bar";
  if (empty_columns * 4 >= text.width()) EXPECT_GT(text_on_empty, 0) << GetParam().shows << ": no text over the empty part";
}

const Row kRows[] = {
    {"Empty", 0}, {"AQuarter", 25}, {"JustBelowHalf", 49}, {"Half", 50}, {"ThreeQuarters", 75}, {"TheTrackBarsTop", 98},
    {"Full", 100},
};
INSTANTIATE_TEST_SUITE_P(Rows, GaugePainting, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.shows); });

}  // namespace
}  // namespace tardix
