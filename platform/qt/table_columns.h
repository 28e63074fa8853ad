#pragma once
// A table's columns share its width by set parts, as the settings lists ask
// ("a quarter of the width"), yet none is narrower than its heading and its
// widest text: where the width cannot hold them all, the table scrolls
// sideways instead of cutting a column short.
#include <vector>

class QTableView;

namespace quenlor {

// From now on the columns of `view` take `shares` parts of its width each
// (one part per entry, in column order), none less than its text needs; they
// follow the view's size and its texts. The view's least width becomes what
// its texts need, so a layout with room shows them whole; a page with less
// room scrolls. A second call replaces the first.
void shareColumns(QTableView& view, std::vector<int> shares);

// The widths `shares` of `room` give, none below `least`, shrunk back to
// `room` only down to `least` (the rest scrolls).
std::vector<int> sharedWidths(int room, const std::vector<int>& shares, const std::vector<int>& least);

}  // namespace quenlor
