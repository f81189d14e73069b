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

class QFileDialog;

namespace form {

void installAccessibleInterfaces();

// Qt's own file dialog (a program's folder or file chooser) shows a caption beside each of its two
// drop-downs, the folder it looks in and the kind of file, but does not tie the caption to its box:
// a listener hears a path or "CSVファイル (*.CSV)" and nothing of what the box is for. Ties each
// caption to its box, as a design's label is tied to the box it names. A native dialog, drawn by
// the desktop and not by Qt, has no such boxes and is left as it is.
void nameFileDialogBoxes(QFileDialog* dialog);

}  // namespace form
