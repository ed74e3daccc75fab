// Draws the calibrated load's bench as a small stand-alone SVG: the
// slow-down measured against the slow-down asked for, one line per series
// (program kind, user, reference), and the ideal diagonal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace tardix::bench {

// Turns measured points into the text of a complete SVG picture. SlowdownSeries carries one named
// line of (target, measured) pairs, and CalibratedCurveSvg takes them all at once because it first
// scans every point to fix one scale for both axes. It then appends grid, axes, diagonal, series
// and legend to one string, in that order, since SVG paints later elements over earlier ones. The
// caller gets the string back.
struct SlowdownSeries {
  std::string name;
  std::vector<std::pair<double, double>> points;  // (target, measured)
};

// With no series or no points the frame is still drawn, its axes running from 0 to 16.
inline std::string CalibratedCurveSvg(const std::vector<SlowdownSeries>& series, const std::string& caption) {
  constexpr double kLeft = 70, kTop = 60, kWidth = 480, kHeight = 320;
  double top = 16;
  for (const SlowdownSeries& one : series) {
    // Targets stretch the axes without limit, but a measured value counts for at most 40, so one
    // outlier cannot flatten the other lines.
    for (const auto& [target, measured] : one.points) top = std::max({top, target, std::min(measured, 40.0)});
  }
  // A multiple of 4 puts the last grid line on the frame's edge: 18 becomes 20.
  top = std::ceil(top / 4) * 4;
  const auto x = [&](double value) { return kLeft + std::clamp(value, 0.0, top) / top * kWidth; };
  // SVG's y grows downwards, hence the subtraction: with top 16, a value of 4 lands at 300. The
  // clamp draws anything above top on the upper edge.
  const auto y = [&](double value) { return kTop + kHeight - std::clamp(value, 0.0, top) / top * kHeight; };
  static const char* const kColours[] = {"#1f5fbf", "#5fa8e8", "#2e8b57", "#8fd18f",
                                         "#d9822b", "#b03060", "#f0b070", "#e080a0"};
  std::string svg;
  // Scratch for one formatted piece: snprintf cuts a single add() at 767 characters, a polyline's
  // whole point list included.
  char line[768];
  const auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    svg += line;
  };
  // Leaves 16 units per legend row; the last row's baseline ends up 18 above the bottom edge.
  const double height = kTop + kHeight + 60 + 16.0 * static_cast<double>(series.size());
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"%.0f\" viewBox=\"0 0 640 %.0f\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n",
      height, height);
  add("<rect width=\"640\" height=\"%.0f\" fill=\"white\"/>\n", height);
  add("<text x=\"320\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">Slow-down asked for against slow-down measured</text>\n");
  add("<text x=\"320\" y=\"42\" text-anchor=\"middle\" fill=\"#555\">%s</text>\n", caption.c_str());
  const double step = top <= 20 ? 2 : 4;
  for (double value = 0; value <= top + 1e-9; value += step) {
    add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", x(value), kTop, x(value), kTop + kHeight);
    add("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.0f</text>\n", x(value), kTop + kHeight + 18, value);
    add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", kLeft, y(value), kLeft + kWidth, y(value));
    add("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n", kLeft - 6, y(value) + 4, value);
  }
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", kLeft, kTop + kHeight, kLeft + kWidth, kTop + kHeight);
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", kLeft, kTop, kLeft, kTop + kHeight);
  add("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">slow-down asked for (x)</text>\n", kLeft + kWidth / 2, kTop + kHeight + 38);
  add("<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">slow-down measured (x)</text>\n",
      kTop + kHeight / 2);
  // Starts at 1 because that means no slow-down at all.
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" stroke-dasharray=\"6 4\" stroke-width=\"1.5\"/>\n",
      x(1), y(1), x(top), y(top));
  for (std::size_t i = 0; i < series.size(); ++i) {
    // Colours repeat after the eighth series.
    const char* colour = kColours[i % (sizeof kColours / sizeof kColours[0])];
    std::string points;
    for (const auto& [target, measured] : series[i].points) {
      std::snprintf(line, sizeof line, "%.1f,%.1f ", x(target), y(measured));
      points += line;
    }
    // The references (cpulimit, a cgroup quota) dotted, Tardix's series solid.
    const bool reference = series[i].name.rfind("Tardix", 0) != 0;
    add("<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s/>\n", points.c_str(), colour,
        reference ? " stroke-dasharray=\"2 3\"" : "");
    for (const auto& [target, measured] : series[i].points) {
      add("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/>\n", x(target), y(measured), colour);
    }
    const double legend_y = kTop + kHeight + 58 + 16.0 * static_cast<double>(i);
    add("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\"/><text x=\"%.1f\" y=\"%.1f\">%s</text>\n", kLeft + 6,
        legend_y - 4, colour, kLeft + 16, legend_y, series[i].name.c_str());
  }
  // Sits level with the first legend row, to its right.
  add("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" stroke-dasharray=\"6 4\"/>"
      "<text x=\"%.1f\" y=\"%.1f\">asked = measured</text>\n",
      kLeft + 330, kTop + kHeight + 54, kLeft + 350, kTop + kHeight + 54, kLeft + 356, kTop + kHeight + 58);
  add("</svg>\n");
  return svg;
}

}  // namespace tardix::bench
