#include "platform/print/page.h"

#include <QCoreApplication>

namespace plat {

namespace {
std::unique_ptr<Page>& currentPrinter() {
  static std::unique_ptr<Page> p;
  return p;
}

// A printer page holds Qt print devices, which must go before the application object does; a
// document still open then is discarded, as the page's destructor does.
void releaseWithApplication() {
  static bool added = false;
  if (!added && QCoreApplication::instance()) {
    qAddPostRoutine([] { currentPrinter().reset(); });
    added = true;
  }
}
}  // namespace

bool Page::drawCharacters(double y, std::span<const PlacedCharacter> characters) {
  for (const PlacedCharacter& c : characters)
    if (!drawText(c.x, y, c.utf8)) return false;
  return true;
}

Page& printer() {
  auto& p = currentPrinter();
  if (!p) {
    p = makePrinterPage();
    releaseWithApplication();
  }
  return *p;
}

void setPrinter(std::unique_ptr<Page> page) {
  currentPrinter() = std::move(page);
  releaseWithApplication();
}

}  // namespace plat
