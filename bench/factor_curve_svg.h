// Draws the factor curve as a small stand-alone SVG: the throughput a
// CPU-bound program keeps at each slow-down factor, the ideal 100 - factor
// line the window's virtual speed promises, and stress-ng's points.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tardix::bench {

// Builds the plot as text in memory and leaves writing it out to the caller. Two lambdas scale
// factors and percentages to pixels, and a third formats each element and appends it to the
// result. SVG paints in document order, so background and grid come first, then the ideal line,
// the measured lines, their markers and the legend. The points are walked twice, once to gather
// the polylines and once for the markers.
struct CurvePoint {
  int factor = 0;
  double tardix_percent = 0;                 // program throughput vs. no load
  std::optional<double> stress_ng_percent;  // same under stress-ng --cpu-load
};

// The SVG text of the plot; `caption` goes under the title (machine, date).
inline std::string FactorCurveSvg(const std::vector<CurvePoint>& points, const std::string& caption) {
  // The plot area spans x 70 to 550 and y 60 to 360; the margins left in the 640 by 440 image hold
  // the title and labels.
  constexpr double kLeft = 70, kTop = 60, kWidth = 480, kHeight = 300;
  constexpr double kMaxPercent = 110;
  const auto x = [&](double factor) { return kLeft + factor / 100.0 * kWidth; };
  const auto y = [&](double percent) {
    // Clamping keeps outliers inside the frame: 104 % is drawn in place, 130 % on the top edge.
    if (percent > kMaxPercent) percent = kMaxPercent;
    if (percent < 0) percent = 0;
    // SVG's y grows downward, so the percentage is subtracted from the bottom edge: 0 gives 360,
    // 100 gives 87.3.
    return kTop + kHeight - percent / kMaxPercent * kHeight;
  };
  std::string svg;
  char line[512];
  // Each call must fit in 511 characters, since snprintf cuts the rest, closing tag included. A
  // literal percent sign in a format is written doubled.
  const auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    svg += line;
  };
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"440\" viewBox=\"0 0 640 440\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n");
  add("<rect width=\"640\" height=\"440\" fill=\"white\"/>\n");
  add("<text x=\"320\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">Throughput of a CPU-bound program under load</text>\n");
  add("<text x=\"320\" y=\"42\" text-anchor=\"middle\" fill=\"#555\">%s</text>\n", caption.c_str());
  // Grid, ticks and labels.
  for (int factor = 0; factor <= 100; factor += 25) {
    add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", x(factor), kTop, x(factor), kTop + kHeight);
    add("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%d</text>\n", x(factor), kTop + kHeight + 18, factor);
  }
  for (int percent = 0; percent <= 100; percent += 25) {
    add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", kLeft, y(percent), kLeft + kWidth, y(percent));
    add("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%d %%</text>\n", kLeft - 6, y(percent) + 4, percent);
  }
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", kLeft, kTop + kHeight, kLeft + kWidth, kTop + kHeight);
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", kLeft, kTop, kLeft, kTop + kHeight);
  add("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">slow-down factor</text>\n", kLeft + kWidth / 2, kTop + kHeight + 38);
  // The text is rotated about its own origin and then moved, so it stays centred on the plot's
  // half height, y 210.
  add("<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">throughput vs. no load</text>\n",
      kTop + kHeight / 2);
  // The ideal line: the virtual speed the window shows, 100 - factor percent.
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" stroke-dasharray=\"6 4\" stroke-width=\"1.5\"/>\n",
      x(0), y(100), x(98), y(2));
  // Measured points.
  std::string tardix_line;
  std::string stress_line;
  for (const CurvePoint& point : points) {
    // Formats into the buffer directly, because add would put the bare coordinates into the SVG.
    // The line joins points in vector order.
    std::snprintf(line, sizeof line, "%.1f,%.1f ", x(point.factor), y(point.tardix_percent));
    tardix_line += line;
    // A point without this figure is skipped, and the line joins its neighbours directly.
    if (point.stress_ng_percent) {
      std::snprintf(line, sizeof line, "%.1f,%.1f ", x(point.factor), y(*point.stress_ng_percent));
      stress_line += line;
    }
  }
  // Drawn before the Tardix line, so that one stays on top where they cross.
  if (!stress_line.empty()) {
    add("<polyline points=\"%s\" fill=\"none\" stroke=\"#d9822b\" stroke-width=\"1.5\"/>\n", stress_line.c_str());
  }
  add("<polyline points=\"%s\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"2\"/>\n", tardix_line.c_str());
  for (const CurvePoint& point : points) {
    if (point.stress_ng_percent) {
      // Half the square's side is subtracted to centre it on the point.
      add("<rect x=\"%.1f\" y=\"%.1f\" width=\"8\" height=\"8\" fill=\"#d9822b\"/>\n", x(point.factor) - 4,
          y(*point.stress_ng_percent) - 4);
    }
    add("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"#1f5fbf\"/>\n", x(point.factor), y(point.tardix_percent));
  }
  // Legend, in the lower left corner, which low throughput at low factors
  // leaves free.
  const double legend_x = kLeft + 8;
  // Each offset is the box height below plus a gap of 8 above the axis (46 + 8, 64 + 8), so the
  // two choices must change together.
  const double legend_y = kTop + kHeight - (stress_line.empty() ? 54 : 72);
  add("<rect x=\"%.1f\" y=\"%.1f\" width=\"212\" height=\"%d\" fill=\"white\" stroke=\"#ccc\"/>\n", legend_x, legend_y,
      stress_line.empty() ? 46 : 64);
  add("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"#1f5fbf\"/><text x=\"%.1f\" y=\"%.1f\">Tardix load</text>\n",
      legend_x + 14, legend_y + 16, legend_x + 28, legend_y + 20);
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" stroke-dasharray=\"6 4\"/>"
      "<text x=\"%.1f\" y=\"%.1f\">virtual speed shown (100 - factor)</text>\n",
      legend_x + 6, legend_y + 34, legend_x + 22, legend_y + 34, legend_x + 28, legend_y + 38);
  // The third row sits in the 18 extra pixels the taller box has.
  if (!stress_line.empty()) {
    add("<rect x=\"%.1f\" y=\"%.1f\" width=\"8\" height=\"8\" fill=\"#d9822b\"/><text x=\"%.1f\" y=\"%.1f\">stress-ng --cpu-load</text>\n",
        legend_x + 10, legend_y + 48, legend_x + 28, legend_y + 56);
  }
  add("</svg>\n");
  return svg;
}

}  // namespace tardix::bench
