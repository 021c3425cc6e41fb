// Compiled-in translation tables: sorted keys, one text array per language, the language list.
#pragma once

namespace i18n_data {

// Shared length of KEYS and the VALUES arrays. T() bisects indices 0 to 100, which takes at most
// seven comparisons. A new key needs an entry at the same position in each array.
constexpr int kKeyCount = 101;
// Equals the number of VALUES arrays declared below. A count larger than the initializer list
// would leave zeroed entries at the end, whose null code the string comparisons cannot take.
constexpr int kLangCount = 83;

// One language: its identity for lookups and menus, and its texts. i18n keeps the address of the
// chosen entry, so entries must stay in place for the whole run.
struct Lang {
    // Compared exactly, case included. resolve() turns '-' into '_' before it looks, so a code
    // with a region has to be written with '_'.
    const char* code;
    const char* name;
    // Reported by i18n::rtl() for the language in use and copied into the list from languages().
    bool rtl;
    // Parallel to KEYS: values[k] is the text for KEYS[k]. The desktop entry step takes a null or
    // empty text as missing and leaves out that language's line.
    const char* const* values;
};

// Sorted in strcmp order so that a lookup can bisect.
extern const char* const KEYS[kKeyCount];
// Must contain "en", the fallback of set_language() and the base text of the desktop entry. Table
// order is the order that languages() returns.
extern const Lang LANGS[kLangCount];

// Each array follows the order of KEYS; a text out of place would show up under another key
// without any build error.
extern const char* const VALUES_af[kKeyCount];
extern const char* const VALUES_am[kKeyCount];
extern const char* const VALUES_ar[kKeyCount];
extern const char* const VALUES_az[kKeyCount];
extern const char* const VALUES_be[kKeyCount];
extern const char* const VALUES_bg[kKeyCount];
extern const char* const VALUES_bn[kKeyCount];
extern const char* const VALUES_bs[kKeyCount];
extern const char* const VALUES_ca[kKeyCount];
extern const char* const VALUES_cs[kKeyCount];
extern const char* const VALUES_da[kKeyCount];
extern const char* const VALUES_de[kKeyCount];
extern const char* const VALUES_el[kKeyCount];
extern const char* const VALUES_en[kKeyCount];
extern const char* const VALUES_es[kKeyCount];
extern const char* const VALUES_et[kKeyCount];
extern const char* const VALUES_eu[kKeyCount];
extern const char* const VALUES_fa[kKeyCount];
extern const char* const VALUES_fi[kKeyCount];
extern const char* const VALUES_fr[kKeyCount];
extern const char* const VALUES_gl[kKeyCount];
extern const char* const VALUES_gu[kKeyCount];
extern const char* const VALUES_ha[kKeyCount];
extern const char* const VALUES_he[kKeyCount];
extern const char* const VALUES_hi[kKeyCount];
extern const char* const VALUES_hr[kKeyCount];
extern const char* const VALUES_hu[kKeyCount];
extern const char* const VALUES_hy[kKeyCount];
extern const char* const VALUES_id[kKeyCount];
extern const char* const VALUES_ig[kKeyCount];
extern const char* const VALUES_is[kKeyCount];
extern const char* const VALUES_it[kKeyCount];
extern const char* const VALUES_ja[kKeyCount];
extern const char* const VALUES_ka[kKeyCount];
extern const char* const VALUES_kk[kKeyCount];
extern const char* const VALUES_km[kKeyCount];
extern const char* const VALUES_kn[kKeyCount];
extern const char* const VALUES_ko[kKeyCount];
extern const char* const VALUES_ku[kKeyCount];
extern const char* const VALUES_ky[kKeyCount];
extern const char* const VALUES_lo[kKeyCount];
extern const char* const VALUES_lt[kKeyCount];
extern const char* const VALUES_lv[kKeyCount];
extern const char* const VALUES_mg[kKeyCount];
extern const char* const VALUES_mk[kKeyCount];
extern const char* const VALUES_ml[kKeyCount];
extern const char* const VALUES_mn[kKeyCount];
extern const char* const VALUES_mr[kKeyCount];
extern const char* const VALUES_ms[kKeyCount];
extern const char* const VALUES_my[kKeyCount];
extern const char* const VALUES_nb[kKeyCount];
extern const char* const VALUES_ne[kKeyCount];
extern const char* const VALUES_nl[kKeyCount];
extern const char* const VALUES_pa[kKeyCount];
extern const char* const VALUES_pl[kKeyCount];
extern const char* const VALUES_ps[kKeyCount];
extern const char* const VALUES_pt[kKeyCount];
extern const char* const VALUES_ro[kKeyCount];
extern const char* const VALUES_ru[kKeyCount];
extern const char* const VALUES_rw[kKeyCount];
extern const char* const VALUES_si[kKeyCount];
extern const char* const VALUES_sk[kKeyCount];
extern const char* const VALUES_sl[kKeyCount];
extern const char* const VALUES_so[kKeyCount];
extern const char* const VALUES_sq[kKeyCount];
extern const char* const VALUES_sr[kKeyCount];
extern const char* const VALUES_sv[kKeyCount];
extern const char* const VALUES_sw[kKeyCount];
extern const char* const VALUES_ta[kKeyCount];
extern const char* const VALUES_te[kKeyCount];
extern const char* const VALUES_tg[kKeyCount];
extern const char* const VALUES_th[kKeyCount];
extern const char* const VALUES_tk[kKeyCount];
extern const char* const VALUES_tl[kKeyCount];
extern const char* const VALUES_tr[kKeyCount];
extern const char* const VALUES_uk[kKeyCount];
extern const char* const VALUES_ur[kKeyCount];
extern const char* const VALUES_uz[kKeyCount];
extern const char* const VALUES_vi[kKeyCount];
extern const char* const VALUES_yo[kKeyCount];
extern const char* const VALUES_zu[kKeyCount];
extern const char* const VALUES_zh_TW[kKeyCount];
extern const char* const VALUES_zh[kKeyCount];

}  // namespace i18n_data
