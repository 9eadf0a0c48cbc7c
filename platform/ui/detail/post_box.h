// What lets other threads post messages to a window.
#pragma once

class QWidget;

namespace ui_detail {

// Makes the widget a target of PostMessageA for as long as it lives; once is
// enough, later calls do nothing.
void AcceptPostedMessages(QWidget* widget);

} // namespace ui_detail
