#pragma once
// The entry points of the Qt views' library (qelfpf_qt): each makes a view
// that the caller owns and deletes.
#include "ui/property_view.h"

#define QEL_QT_VIEWS_API __attribute__((visibility("default")))

extern "C" {
using QelQtCreatePropertyPageFn = qel::ui::PropertyPageView* (*)();
using QelQtCreateGenericPageFn = qel::ui::GenericPageView* (*)();
QEL_QT_VIEWS_API qel::ui::PropertyPageView* QelQtCreatePropertyPage();
QEL_QT_VIEWS_API qel::ui::GenericPageView* QelQtCreateGenericPage();
}
