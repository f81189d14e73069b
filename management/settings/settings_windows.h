#pragma once
// The management program's settings windows, each opened modally from the tool menu once the menu
// guard has found a registered management file:
//
//   SFrm_Sub02::open(this);  // 伝票入力項目設定      record 1
//   SFrm_Sub03::open(this);  // 項目移動順設定        records 5 and 6
//   SFrm_Sub05::open(this);  // 入力時IMEモード設定   records 8, 10 and 22
//   SFrm_Sub06::open(this);  // 入力文字種設定        records 9, 11 and 7
//   SFrm_Sub07::open(this);  // キー設定              record 23; replaces Gbl_FKey after a registration
//   SFrm_Sub09::open(this);  // 入力&登録処理設定     record 24
//   SFrm_Sub14::open(this);  // 請求書日付設定        record 37
//
// Each window opens Gbl_KanriPath itself and closes it again; the program's Gbl_FKey gives the keys.
#include "management/settings/fkey_window.h"
#include "management/settings/input_items_window.h"
#include "management/settings/invoice_date_window.h"
#include "management/settings/item_code_window.h"
#include "management/settings/move_order_window.h"
#include "management/settings/winfo_window.h"
