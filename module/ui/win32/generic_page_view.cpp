#include "generic_page_view.h"

#include "page_views.h"

namespace qel::ui::win32 {
namespace {

constexpr GenericPageLayout kLayout{460, 250, {8, 8, 430, 130}, {8, 146, 430, 60}, true};

class GenericPageView final : public GenericPageBase<ui::GenericPageView> {
 public:
  explicit GenericPageView(HWND owner) : GenericPageBase(owner, kLayout) {}
};

}  // namespace

std::unique_ptr<ui::GenericPageView> MakeGenericPageView(HWND owner) {
  return std::make_unique<GenericPageView>(owner);
}

}  // namespace qel::ui::win32
