#pragma once
// What a screen reader is told where Qt's own accessibility interfaces would tell it otherwise:
// - a drop-down is named like every other box, by its accessible name (the label a clerk reads
//   beside it), else by the label whose access key leads to it. Qt on Linux names a drop-down by
//   its current text and leaves the label to the "labelled by" relation, so a listener hears
//   "ＭＳ 明朝" and nothing of what the box is for. Its value stays its current text.
// - a top-level window is a frame or a dialog (AT-SPI's "frame" and "dialog"), never a filler, as
//   Qt reports a plain widget window, nor an alert, as Qt reports a message box: a dialog when it
//   stands over another window (it has an owner or is shown modal) or is a form with a dialog's
//   border (Form::isDialog), else a frame.
// Takes effect for the interfaces made after it: the programs call it as they start, before any
// window (plat::installJapaneseDesktop).

namespace form {

void installAccessibleInterfaces();

}  // namespace form
