// The windows' fonts. The faces the layout was drawn with (MS Sans Serif,
// Tahoma) are not on Linux; Liberation Sans, metrically the same as Arial,
// is the nearest common sans-serif, and the system's sans-serif stands in
// where it is missing.
#pragma once

#include <QFont>

namespace tardix {

// A sans-serif font whose characters are `pixel_height` pixels high.
QFont WindowFont(int pixel_height);

}  // namespace tardix
