#pragma once

// The keyboard's way around the window's skinned controls: Tab through the edit boxes of the page
// shown, in reading order, and a tooltip on every control that says what it does, the unit and
// range of its value and its key.

#include <QString>
#include <string_view>
#include <vector>

class QWidget;

namespace vantrel {

struct SkinControls;
class CTpEdit;

// The edit boxes of the page shown that take typing (visible, enabled, not read-only), row by row
// from the top, left to right within a row. Boxes whose heights overlap the first of a row belong
// to that row, so a column of boxes set a few pixels apart still reads across.
std::vector<CTpEdit*> EditBoxesInReadingOrder(const SkinControls& controls);

// The box after (`next`) or before the one that has the keyboard, going round at the ends; the
// first (or last) when none has it. Null when the page has no box.
CTpEdit* NextEditBox(const SkinControls& controls, const QWidget* focused, bool next);

// The tooltip of element `index` of the skin control `name`; empty for a name it does not know.
QString ControlTip(std::string_view name, int index);

// Gives every control of `controls` its tooltip; the curves keep theirs, the readout of the
// response under the pointer.
void SetControlTips(const SkinControls& controls);

}  // namespace vantrel
