/*
 * Reads the system colours by index on first use and hands out that same table afterwards.
 */
#include "form_view.h"

namespace qel::ui::win32 {

const ui::SystemColours& WindowsSystemColours() {
  static const ui::SystemColours colours = [] {
    ui::SystemColours all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = GetSysColor(static_cast<int>(i));
    return all;
  }();
  return colours;
}

}  // namespace qel::ui::win32
