/*
 * Passes a rebuild's caption, range and position to a label and a progress bar, either of which
 * may be null and is then skipped.
 */
#include "common/index/ui/rebuild_progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

void WindowRebuildProgress::setCaption(const std::string& text) {
  if (label_) label_->setText(QString::fromStdString(text));
}

void WindowRebuildProgress::setRange(int min, int max) {
  if (bar_) bar_->setRange(min, max);
}

void WindowRebuildProgress::setValue(int value) {
  if (bar_) bar_->setValue(value);
}

// Pending clicks and keys run here too, so a window's handlers can be entered in the middle of a
// rebuild.
void WindowRebuildProgress::processEvents() { QCoreApplication::processEvents(); }
