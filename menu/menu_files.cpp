/*
 * Fills the layout and the button table that the menu window draws from, out of two Shift-JIS text
 * files. Each file is decoded whole and walked by an ItemReader. The layout goes through a list of
 * setters chosen by the file's version, so the order of that list is the file format; the buttons
 * go line by line, a line's position giving its button. A foreign header or version counts as read
 * and leaves that half as it was, while a missing file or a layout that ends early fails the load.
 */
#include "menu/menu_files.h"

#include <functional>
#include <vector>

#include "menu/command_line.h"
#include "menu/launcher_helpers.h"
#include "platform/core/progdir.h"
#include "platform/core/sjis.h"

Typ_MenuLayout Gbl_MenuLayout;
std::array<Typ_MenuItem, kMenuItemCount> Gbl_MenuItem;

namespace {

constexpr const char* kMenuHeader = "メニューファイルの設定";
constexpr const char* kItemHeader = "メニュー項目の設定";

// The file's text read item by item: an item ends at a comma or at the end of its line; a quoted
// item may hold commas and loses its quotes; blanks around an unquoted item do not count.
class ItemReader {
 public:
  explicit ItemReader(std::string text) : t_(std::move(text)) {}

  bool atEnd() const { return p_ >= t_.size(); }

  // False at the end of the file.
  bool next(std::string& item) {
    item.clear();
    if (atEnd()) return false;
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
    if (p_ < t_.size() && t_[p_] == '"') {
      // Without a closing quote the item runs to the end of the text, line ends included. With
      // one, "a,b" x,2 gives a,b and then 2: the x is dropped.
      const std::size_t close = t_.find('"', p_ + 1);
      const std::size_t end = close == std::string::npos ? t_.size() : close;
      item = t_.substr(p_ + 1, end - p_ - 1);
      p_ = end == t_.size() ? end : end + 1;
      // Whatever follows the closing quote up to the separator is not part of the item.
      while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '\r' && t_[p_] != '\n') ++p_;
    } else {
      const std::size_t end = std::min(t_.find_first_of(",\r\n", p_), t_.size());
      item = t_.substr(p_, end - p_);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
      p_ = end;
    }
    skipSeparator();
    return true;
  }

  // The rest of the current line and the next lines, one at a time.
  bool nextLine(std::string& line) {
    line.clear();
    if (atEnd()) return false;
    const std::size_t end = std::min(t_.find_first_of("\r\n", p_), t_.size());
    line = t_.substr(p_, end - p_);
    p_ = end;
    skipLineEnd();
    return true;
  }

 private:
  void skipSeparator() {
    if (p_ < t_.size() && t_[p_] == ',') {
      ++p_;
      return;
    }
    skipLineEnd();
  }
  // Takes one line end at most, be it CR LF, CR or LF, so an empty line still comes out of
  // nextLine as a line of its own.
  void skipLineEnd() {
    if (p_ < t_.size() && t_[p_] == '\r') ++p_;
    if (p_ < t_.size() && t_[p_] == '\n') ++p_;
  }
  std::string t_;
  std::size_t p_ = 0;
};

bool readFileText(const std::string& path, std::string& text) {
  std::string bytes;
  if (!readTextFile(findIgnoringCase(path), bytes)) return false;
  text = plat::sjis::decode(bytes);
  return true;
}

bool toNumber(const std::string& item, const char* type, std::int32_t& value) {
  const std::string t = trimBlanks(item);
  if (t.empty()) {
    value = 0;
    return true;
  }
  if (!Fnc_IsNumericType(t, type)) return false;
  value = numberOf(t);
  return true;
}

// Beside the two words a number serves, zero being false: -1 gives true, 0.4 rounds to 0 and gives
// false, as does a blank item.
bool toFlag(const std::string& item, bool& value) {
  const std::string t = upperAscii(trimBlanks(item));
  if (t == "TRUE") {
    value = true;
    return true;
  }
  if (t == "FALSE") {
    value = false;
    return true;
  }
  std::int32_t n = 0;
  if (!toNumber(t, "LONG", n)) return false;
  value = n != 0;
  return true;
}

// One item of the menu file and where it goes.
using Field = std::function<bool(const std::string& item, Typ_MenuLayout& l)>;

Field num(std::int32_t Typ_MenuLayout::*m) {
  return [m](const std::string& s, Typ_MenuLayout& l) { return toNumber(s, "LONG", l.*m); };
}
Field flag(bool Typ_MenuLayout::*m) {
  return [m](const std::string& s, Typ_MenuLayout& l) { return toFlag(s, l.*m); };
}
Field text(std::string Typ_MenuLayout::*m) {
  return [m](const std::string& s, Typ_MenuLayout& l) {
    l.*m = trimBlanks(s);
    return true;
  };
}
// Holds the place of an item that is read but not kept. It must still be blank or a number, or the
// load fails.
Field skip() {
  return [](const std::string& s, Typ_MenuLayout&) {
    std::int32_t ignored = 0;
    return toNumber(s, "LONG", ignored);
  };
}
Field anything() {
  return [](const std::string&, Typ_MenuLayout&) { return true; };
}

// The items after the version, in file order, for a version 1 to 4.
std::vector<Field> fieldsOf(int version) {
  using L = Typ_MenuLayout;
  // One setter per item: 28 for version 1, 31 for version 2, 34 for version 3 and 35 for version
  // 4. Adding, dropping or moving one shifts the items behind it into the wrong members.
  std::vector<Field> f = {num(&L::Rows),         num(&L::Cols),      num(&L::GridTop),    num(&L::GridLeft),
                          skip(),                skip(),             num(&L::ButtonHeight), num(&L::ButtonWidth),
                          num(&L::RowGap),       num(&L::ColGap)};
  if (version >= 2) {
    f.push_back(skip());
    f.push_back(num(&L::FocusColor));
  }
  if (version >= 3) {
    f.push_back(text(&L::ButtonFontName));
    f.push_back([](const std::string& s, L& l) {
      std::int32_t v = 0;
      if (!toNumber(s, "INTEGER", v)) return false;
      l.ButtonFontSize = static_cast<std::int16_t>(v);
      return true;
    });
    f.push_back(flag(&L::ButtonBold));
    f.push_back(flag(&L::ButtonItalic));
  }
  for (Field g : {text(&L::TitleText), text(&L::TitleFontName), num(&L::TitleFontSize), flag(&L::TitleBold),
                  flag(&L::TitleItalic), num(&L::TitleColor), flag(&L::TitleLeft), flag(&L::TitleCenter),
                  num(&L::NoTop), num(&L::NoLeft), num(&L::NoHeight), num(&L::NoWidth), text(&L::Caption),
                  num(&L::BackColor), num(&L::ScaleHeight), num(&L::ScaleWidth)})
    f.push_back(g);
  if (version == 1) {
    f.push_back(skip());  // the window's size, not used by this version
    f.push_back(skip());
  } else {
    f.push_back(num(&L::WindowHeight));
    f.push_back(num(&L::WindowWidth));
  }
  if (version == 2) f.push_back(anything());
  if (version == 4) f.push_back(num(&L::PositionKind));
  return f;
}

bool readLayout(const std::string& path, Typ_MenuLayout& layout) {
  std::string text;
  if (!readFileText(path, text)) return false;
  ItemReader r(std::move(text));
  std::string item;
  if (!r.next(item)) return false;
  if (item != kMenuHeader) return true;  // not a menu file: the layout in force stays
  if (!r.next(item)) return false;
  const std::string v = trimBlanks(item);
  if (v != "1" && v != "2" && v != "3" && v != "4") return true;
  const int version = v[0] - '0';
  // The setters write into the layout as they go, so a failure midway leaves it half filled and
  // the caller has to discard it. Items after the last setter are not looked at.
  for (const Field& f : fieldsOf(version)) {
    if (!r.next(item) || !f(item, layout)) return false;
  }
  // The layout began as a copy of the menu in force. These versions carry no button font, so
  // without this the font of the menu shown before would stay.
  if (version <= 2) {
    layout.ButtonFontName = "ＭＳ 明朝";
    layout.ButtonFontSize = 11;
    layout.ButtonBold = layout.ButtonItalic = false;
  }
  if (version == 1) {
    layout.WindowHeight = 600;
    layout.WindowWidth = 800;
  }
  // Kind 0 centres the window on the screen.
  if (version == 2 || version == 3) layout.PositionKind = 0;
  return true;
}

bool smallNumber(const std::string& field, std::int16_t& value) {
  if (!Fnc_IsNumericType(field, "INTEGER")) return false;
  value = static_cast<std::int16_t>(numberOf(field));
  return true;
}

bool readItems(const std::string& path, std::array<Typ_MenuItem, kMenuItemCount>& items) {
  std::string text;
  if (!readFileText(path, text)) return false;
  ItemReader r(std::move(text));
  std::string header, version;
  // An item file without any text is accepted and leaves the buttons alone, whereas readLayout
  // fails on an empty menu file.
  if (!r.next(header) || trimBlanks(header) != kItemHeader) return true;
  if (!r.next(version)) return true;
  version = trimBlanks(version);
  if (version != "1" && version != "2") return true;
  const std::string programDir = plat::programDir();
  std::string line;
  for (int index = 0; r.nextLine(line); ++index) {
    // The line end that closes the 50th line starts no new line, but an empty line after it is the
    // 51st and fails the load.
    if (index >= kMenuItemCount) return false;  // a 51st line
    Typ_MenuItem& e = items[index];
    if (version == "2") line = trimBlanks(line);
    auto field = [&](int n) { return Fnc_GetFieldText(line, ",", n); };
    e.Caption = field(1);
    e.Command = menuCommandOf(field(2));
    e.Program = menuProgramOf(field(2), programDir);
    if (!smallNumber(field(3), e.WindowStyle) || !smallNumber(field(4), e.CloseFlag) ||
        !smallNumber(field(5), e.Enabled))
      return false;
    if (version == "2") {
      const std::string color = trimBlanks(field(6));
      // An unreadable colour falls back to the default, unlike the three numbers above, which fail
      // the load.
      e.BackColor = Fnc_IsNumericType(color, "LONG") ? numberOf(color) : kDefaultItemColor;
      e.Picture = trimBlanks(field(7));
      e.Group = trimBlanks(field(8));
    } else {
      e.BackColor = kDefaultItemColor;
      // The entry may still hold the previous menu's group; emptied, it gets the default below.
      e.Group.clear();
    }
    if (e.Group.empty()) e.Group = "C";
  }
  return true;
}

}  // namespace

std::string menuCommandOf(const std::string& field) { return trimBlanks(field).empty() ? std::string() : field; }

// With the folder /opt/suite, the field tools/app -x becomes /opt/suite/tools/app and -x.
std::vector<std::string> menuProgramOf(const std::string& field, const std::string& programDir) {
  if (trimBlanks(field).empty()) return {};
  const std::string upper = upperAscii(field);
  if (upper == "EXIT" || upper.rfind("MENU", 0) == 0) return {};
  std::vector<std::string> words = splitCommandLine(field);
  if (words.empty() || words.front().empty() || Fnc_IsFullPath(words.front())) return words;
  // The name joins the folder after the item's own text was cut into words: a blank or a quote in
  // the folder's path can then never start another program or give the program an argument.
  std::string name = trimBlanks(words.front());
  // A leading slash gets this far when Fnc_IsFullPath refuses the word, as it does /tools/ for the
  // slash at its end. It is dropped because the folder brings its own.
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  std::string path = programDir;
  if (path.empty() || path.back() != '/') path += '/';
  words.front() = path + name;
  return words;
}

bool Fnc_ReadMenuFile(const std::string& menuFile) {
  // Starting from the menu in force, not from blanks, is what lets short item files leave the
  // remaining entries as they are.
  Typ_MenuLayout layout = Gbl_MenuLayout;
  auto items = Gbl_MenuItem;
  // Keeps the subtraction below from wrapping round. MENU.DAT gives MENU.SMN.
  if (menuFile.size() < 3) return false;
  const std::string itemFile = menuFile.substr(0, menuFile.size() - 3) + "SMN";
  if (!readLayout(menuFile, layout) || !readItems(itemFile, items)) return false;
  Gbl_MenuLayout = layout;
  Gbl_MenuItem = items;
  return true;
}
