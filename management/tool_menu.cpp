#include "management/tool_menu.h"

#include "management/maintenance/backup_window.h"
#include "management/maintenance/csv_import_window.h"
#include "management/maintenance/data_init_window.h"
#include "management/maintenance/search_key_rebuild_window.h"
#include "management/settings/settings_windows.h"

namespace {

// The settings windows in the menu's order; the data maintenance windows (backup and restore, layout
// backup, search-key rebuild, data initialisation, import) join when they are built.
const ToolEntry kTools[] = {
    {.name = "MENU_Sub02", .caption = "伝票入力項目設定(&D)...", .open = &SFrm_Sub02::open},
    {.name = "MENU_Sub03", .caption = "項目移動順設定(&M)...", .open = &SFrm_Sub03::open},
    {.name = "MENU_Sub05", .caption = "入力時IMEモード設定(&I)...", .open = &SFrm_Sub05::open},
    {.name = "MENU_Sub06", .caption = "入力文字種設定(&R)...", .open = &SFrm_Sub06::open},
    {.name = "MENU_Sub09", .caption = "入力&&登録処理設定(&W)...", .separatorBefore = true, .open = &SFrm_Sub09::open},
    {.name = "MENU_Sub07", .caption = "キー設定(&K)...", .separatorBefore = true, .open = &SFrm_Sub07::open},
    // A restore is what mends a damaged management file: the entry opens on one.
    {.name = "MENU_BackUp", .caption = "バックアップ&&復元(&B)...", .separatorBefore = true, .opensDamaged = true,
     .open = &SFrm_Sub04::open},
    {.name = "MENU_BackUp2", .caption = "レイアウトのバックアップ&&復元(&L)...", .open = &SFrm_Sub12::open},
    {.name = "MENU_Sub14", .caption = "請求書日付設定(&A)", .separatorBefore = true, .open = &SFrm_Sub14::open},
    {.name = "Menu_SearchReNew", .caption = "検索キー再構築(&S)...", .open = &SFrm_Sub10::open},
    {.name = "MENU_DATA_INIT", .caption = "データ初期化(&Q)...", .separatorBefore = true, .dataInit = true,
     .open = &SFrm_Sub01::open},
    {.name = "Menu_GetData", .caption = "外部データ取り込み(&G)...", .open = &SFrm_Sub13::open},
};

}  // namespace

std::span<const ToolEntry> quorlaneTools() { return kTools; }
