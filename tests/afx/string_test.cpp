// CString, CStringArray, CMap and CTimeSpan, in the build's text width: tables of operations
// and their exact results.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "afx_support.h"
#include "modules/afxtest_ids.h"
#include "support/device_fixture.h"

namespace {

using afx_testing::Utf8;

// Both literals hold six characters; in code page 1252 é is the byte 0xE9 and € is 0x80. Comparing
// through Utf8 lets one expected text serve both build widths.
TEST(AfxStringTest, ConversionsBetweenWidthsAndCodePage1252) {
    // The same text from either width, in either build.
    CString narrow("caf\xe9 \x80");
    CString wide(u"caf\u00e9 \u20ac");
    EXPECT_EQ(Utf8(narrow), "café €");
    EXPECT_TRUE(narrow == wide);
    EXPECT_EQ(narrow.GetLength(), 6);
    // A character the 8-bit build cannot hold becomes '?' there.
    CString han(u"\u4e2d");
#ifdef UNICODE
    EXPECT_EQ(Utf8(han), "中");
#else
    EXPECT_EQ(Utf8(han), "?");
#endif
    // The cast says which width the null pointer has, since a bare nullptr would fit either. Null
    // makes an empty string.
    CString none(static_cast<const char*>(nullptr));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(CString(_T("abc"), 2), _T("ab"));
    EXPECT_EQ(CString(_T('x'), 3), _T("xxx"));
    // A negative repeat count makes an empty string, as a count of zero would.
    EXPECT_EQ(CString(_T('x'), -1), _T(""));
}

// "Corvex" fills indexes 0 to 5, the space is 6 and "Dialer" fills 7 to 12. Mid(-5, 3) starts at 0
// and still takes three characters, while Mid(12, 9) finds only the last one.
TEST(AfxStringTest, PiecesSearchesAndEditsClipToTheText) {
    const CString s(_T("Corvex Dialer"));
    struct Piece {
        CString got;
        LPCTSTR want;
    } pieces[] = {
        {s.Left(6), _T("Corvex")},
        {s.Left(-1), _T("")},
        {s.Left(99), _T("Corvex Dialer")},
        {s.Right(6), _T("Dialer")},
        {s.Right(99), _T("Corvex Dialer")},
        {s.Mid(7), _T("Dialer")},
        {s.Mid(7, 3), _T("Dia")},
        {s.Mid(-5, 3), _T("Cor")},
        {s.Mid(12, 9), _T("r")},
        {s.Mid(20), _T("")},
        {s.SpanIncluding(_T("Cor")), _T("Cor")},
        {s.SpanExcluding(_T(" ")), _T("Corvex")},
    };
    for (const auto& p : pieces) EXPECT_EQ(Utf8(p.got), Utf8(p.want));

    // A start outside the text finds nothing, even for the 'C' at index 0. Compare must return
    // exactly -1, not just a negative number: 'C' is 0x43 and 'c' is 0x63.
    struct Search {
        int got;
        int want;
    } searches[] = {
        {s.Find(_T('e')), 4},
        {s.Find(_T('e'), 5), 11},
        {s.Find(_T('q')), -1},
        {s.Find(_T("Dial")), 7},
        {s.Find(_T("Dial"), 8), -1},
        {s.Find(_T('C'), 99), -1},
        {s.Find(_T('C'), -1), -1},
        {s.ReverseFind(_T('e')), 11},
        {s.FindOneOf(_T("xyz")), 5},
        {s.FindOneOf(_T("")), -1},
        {s.Compare(_T("Corvex Dialer")), 0},
        {s.Compare(_T("corvex dialer")), -1},
        {s.CompareNoCase(_T("CORVEX DIALER")), 0},
        {s.CompareNoCase(_T("Corvex Dialers")), -1},
    };
    // The calls already ran while the table was being built, so the row number is what ties a
    // failure to its search.
    for (size_t i = 0; i < std::size(searches); ++i)
        EXPECT_EQ(searches[i].got, searches[i].want) << "search " << i;

    CString e(_T("  a,b,,c  "));
    // Each trim works on a copy, so e keeps its blanks at both ends for the next check.
    EXPECT_EQ(Utf8(CString(e).Trim()), "a,b,,c");
    EXPECT_EQ(Utf8(CString(e).TrimLeft()), "a,b,,c  ");
    EXPECT_EQ(Utf8(CString(_T("xxaxx")).TrimRight(_T('x'))), "xxa");
    // The argument is a set of characters, not a prefix: trimming stops at the first character
    // outside the set, here v from either side.
    EXPECT_EQ(Utf8(CString(_T("\t\"+:v:\" ")).TrimLeft(_T("\t \"+:")).TrimRight(_T("\t \"+:"))),
              "v");
    // Each edit starts from the result of the one before. After Remove the text goes "abc",
    // "a-bc", "a-bc!", "bc!", "bc", and the returned numbers are the new lengths, while Replace
    // and Remove return how many matches they handled.
    CString r(_T("a,b,,c"));
    EXPECT_EQ(r.Replace(_T(","), _T(";;")), 3);
    EXPECT_EQ(Utf8(r), "a;;b;;;;c");
    EXPECT_EQ(r.Replace(_T(""), _T("x")), 0);
    EXPECT_EQ(r.Remove(_T(';')), 6);
    EXPECT_EQ(Utf8(r), "abc");
    EXPECT_EQ(r.Insert(1, _T("-")), 4);
    EXPECT_EQ(r.Insert(99, _T('!')), 5);
    EXPECT_EQ(r.Delete(0, 2), 3);
    EXPECT_EQ(r.Delete(2, 99), 2);
    EXPECT_EQ(Utf8(r), "bc");
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, \xdf and the e would be read as one escape.
    CString u(
        "gr\xfc\xdf"
        "e \xe9t\xe9");
    // Case changes keep the length: ß has no single capital in code page 1252 and stays as it is.
    // In the next check × stays too, although its code lies among the accented capitals.
    EXPECT_EQ(Utf8(CString(u).MakeUpper()), "GRÜßE ÉTÉ");
    EXPECT_EQ(Utf8(CString(u"\u00c0B\u00d7").MakeLower()), "àb×");
    EXPECT_EQ(Utf8(CString(_T("abc")).MakeReverse()), "cba");
    // Out of range writes and reads change nothing.
    CString t(_T("ab"));
    t.SetAt(5, _T('x'));
    EXPECT_EQ(t.GetAt(5), 0);
    EXPECT_EQ(Utf8(t), "ab");
}

TEST(AfxStringTest, FormatHasNoLengthLimitAndTakesBothWidths) {
    CString s;
    // %S takes a string of the width opposite to the build's, which is why that argument changes
    // with UNICODE while the expected text does not.
    s.Format(_T("%d|%5s|%-3c|%S|%04X|%s"), -42, _T("ab"), _T('z'),
#ifdef UNICODE
             "wide",
#else
             u"wide",
#endif
             0xbeef, static_cast<LPCTSTR>(nullptr));
    EXPECT_EQ(Utf8(s), "-42|   ab|z  |wide|BEEF|(null)");
    // 5000 characters and two brackets make 5002, far beyond any small fixed buffer; the append
    // then has to keep the closing bracket in front of the 7.
    CString big(_T('x'), 5000);
    s.Format(_T("<%s>"), static_cast<LPCTSTR>(big));
    EXPECT_EQ(s.GetLength(), 5002);
    s.AppendFormat(_T("%u"), 7u);
    EXPECT_EQ(Utf8(s.Right(2)), ">7");
    s += _T('!');
    s += CString(_T("?"));
    EXPECT_EQ(Utf8(s.Right(3)), "7!?");
    EXPECT_EQ(Utf8(_T("a") + CString(_T("b")) + _T('c')), "abc");
    EXPECT_TRUE(CString(_T("a")) < CString(_T("b")));
    EXPECT_TRUE(_T("b") > CString(_T("a")));
    EXPECT_TRUE(CString(_T("a")) != _T("b"));

    // GetBuffer: filled like a C buffer, settled by ReleaseBuffer.
    CString b(_T("abc"));
    // Writing p[3] overwrites the terminator, so p[4] must supply a new one: ReleaseBuffer without
    // a length measures the text up to it.
    LPTSTR p = b.GetBuffer(10);
    p[3] = 'd';
    p[4] = 0;
    b.ReleaseBuffer();
    EXPECT_EQ(Utf8(b), "abcd");
    p = b.GetBuffer(0);
    // An explicit length cuts the text there without looking for a terminator, so "abcd" becomes
    // "ab".
    b.ReleaseBuffer(2);
    EXPECT_EQ(Utf8(b), "ab");
    b.GetBufferSetLength(1);
    b.ReleaseBuffer();
    EXPECT_EQ(Utf8(b), "a");
}

class AfxResourceTest : public testing_support::ModulePathTest {};

// The lookup goes to whichever module is current, so the same id fails before AfxSetResourceHandle
// and succeeds after it.
TEST_F(AfxResourceTest, StringsComeFromTheCurrentResourceModule) {
    HMODULE module = LoadLibraryW(u"AfxTest.dll");
    ASSERT_NE(module, 0u);
    CString s;
    EXPECT_FALSE(s.LoadString(IDS_GREETING));  // the test program has no strings
    AfxSetResourceHandle(module);
    EXPECT_EQ(AfxGetResourceHandle(), module);
    EXPECT_TRUE(s.LoadString(IDS_GREETING));
    EXPECT_EQ(Utf8(s), "Grüße");
    s.Format(IDS_FORMAT, 3, _T("five"));
    EXPECT_EQ(Utf8(s), "3 of five");
    // A failed load also clears the string, which still held "3 of five" until here.
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());
    // Zero brings back the program's own module. This comes before FreeLibrary so that the current
    // handle does not outlive the DLL.
    AfxSetResourceHandle(0);
    EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleW(nullptr));
    FreeLibrary(module);
}

TEST(AfxCollectionTest, StringArrayGrowsAndIgnoresBadIndexes) {
    CStringArray a;
    EXPECT_EQ(a.Add(_T("b")), 0);
    EXPECT_EQ(a.Add(_T("d")), 1);
    // The inserts turn b, d into a, b, c, d. SetAtGrow at 5 then leaves an empty string at index
    // 4, which RemoveAt(4) takes out, so five elements remain. SetAt(9) and RemoveAt(-1) have no
    // effect.
    a.InsertAt(0, _T("a"));
    a.InsertAt(2, _T("c"));
    a.SetAtGrow(5, _T("f"));
    a.SetAt(9, _T("ignored"));
    a.RemoveAt(4);
    a.RemoveAt(-1);
    ASSERT_EQ(a.GetSize(), 5);
    std::vector<std::string> got;
    for (int i = 0; i < a.GetSize(); ++i) got.push_back(Utf8(a[i]));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "f"}));
    EXPECT_EQ(Utf8(a.GetAt(17)), "");
    EXPECT_EQ(a.GetUpperBound(), 4);
    CStringArray more;
    more.Add(_T("g"));
    // Append returns the index of the first element it added, which is the old size.
    EXPECT_EQ(a.Append(more), 5);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(AfxCollectionTest, MapLooksUpReplacesRemovesAndVisitsEveryPairOnce) {
    CMap<CString, LPCTSTR, int, int> byName;
    byName.InitHashTable(11);
    EXPECT_EQ(byName.GetHashTableSize(), 11u);
    std::map<std::string, int> model;
    // Keys 0 to 199 are set twice, so 500 calls leave 300 pairs and key7 ends with 307 in place of
    // 7. With 11 buckets, many keys must share one.
    for (int i = 0; i < 500; ++i) {
        CString key;
        key.Format(_T("key%d"), i % 300);
        byName.SetAt(key, i);
        model[Utf8(key)] = i;
    }
    EXPECT_EQ(byName.GetCount(), 300);
    int value = 0;
    EXPECT_TRUE(byName.Lookup(_T("key7"), value));
    EXPECT_EQ(value, 307);
    EXPECT_FALSE(byName.Lookup(_T("KEY7"), value));  // keys compare exactly
    EXPECT_TRUE(byName.RemoveKey(_T("key7")));
    EXPECT_FALSE(byName.RemoveKey(_T("key7")));
    model.erase("key7");
    // The index operator adds a missing key with the value 0, so adding 5 gives exactly 5.
    byName[_T("new")] += 5;
    model["new"] = 5;
    std::map<std::string, int> seen;
    POSITION pos = byName.GetStartPosition();
    while (pos != nullptr) {
        CString key;
        int v = 0;
        byName.GetNextAssoc(pos, key, v);
        // emplace reports false if a pair comes up a second time; the comparison with the model
        // after the loop catches pairs that were skipped or altered.
        EXPECT_TRUE(seen.emplace(Utf8(key), v).second) << Utf8(key);
    }
    EXPECT_EQ(seen, model);

    CMap<UINT, UINT, CString, LPCTSTR> byId;
    EXPECT_EQ(byId.GetStartPosition(), nullptr);
    // 16 and 288 share a bucket of the default 17 ((16 >> 4) % 17 == (288 >> 4) % 17).
    byId.SetAt(16, _T("sixteen"));
    byId.SetAt(288, _T("two hundred eighty-eight"));
    CString name;
    EXPECT_TRUE(byId.Lookup(16, name));
    EXPECT_EQ(Utf8(name), "sixteen");
    // Removing one of two entries in a bucket must leave the other reachable, hence the repeated
    // lookup of 16.
    EXPECT_TRUE(byId.RemoveKey(288));
    EXPECT_TRUE(byId.Lookup(16, name));
    EXPECT_FALSE(byId.Lookup(288, name));
    byId.RemoveAll();
    EXPECT_TRUE(byId.IsEmpty());
}

// 3661 seconds are 3600 + 60 + 1. In the last row %% gives one percent sign, while the unknown %Q
// and the lone % at the end are copied unchanged.
TEST(AfxTimeSpanTest, FormatShowsTheDayPartsInTwoDigits) {
    struct Case {
        CTimeSpan span;
        LPCTSTR format;
        const char* want;
    } cases[] = {
        {CTimeSpan(0), _T("%H:%M:%S"), "00:00:00"},
        {CTimeSpan(3661), _T("%H:%M:%S"), "01:01:01"},
        {CTimeSpan(0, 23, 59, 59), _T("%H:%M:%S"), "23:59:59"},
        // More than a day: the hours are those of the last day, as %D shows.
        {CTimeSpan(1, 1, 1, 1), _T("%H:%M:%S"), "01:01:01"},
        {CTimeSpan(1, 1, 1, 1), _T("%D days %H:%M:%S"), "1 days 01:01:01"},
        {CTimeSpan(45), _T("100%% in %Ss %Q%"), "100% in 45s %Q%"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8(c.span.Format(c.format)), c.want) << c.want;
    CTimeSpan s(2, 3, 4, 5);
    EXPECT_EQ(s.GetDays(), 2);
    EXPECT_EQ(s.GetHours(), 3);
    EXPECT_EQ(s.GetMinutes(), 4);
    EXPECT_EQ(s.GetSeconds(), 5);
    // Total hours include the days, 2 * 24 + 3 = 51, whereas GetHours gives only the 3 left over.
    EXPECT_EQ(s.GetTotalHours(), 51);
    EXPECT_EQ((s - CTimeSpan(5)).GetTotalSeconds(), s.GetTotalSeconds() - 5);
}

// The count goes 1, 2 with the nested object, 1 when its scope ends and 0 at the last End, which
// brings the arrow back. CWaitCursor is given no app and counts on the current one, so the test
// first asserts that this is app.
TEST(AfxWaitCursorTest, NestedBeginsShowTheWaitCursorUntilTheLastEnd) {
    CWinApp app(_T("Cursor"));
    ASSERT_EQ(AfxGetApp(), &app);
    HCURSOR arrow = LoadCursorW(0, IDC_ARROW), wait = LoadCursorW(0, IDC_WAIT);
    SetCursor(arrow);
    app.BeginWaitCursor();
    EXPECT_EQ(host::CurrentCursor(), wait);
    {
        CWaitCursor nested;
        EXPECT_EQ(app.GetWaitCursorCount(), 2);
        SetCursor(arrow);  // something else changed it meanwhile
        nested.Restore();
        EXPECT_EQ(host::CurrentCursor(), wait);
    }
    EXPECT_EQ(host::CurrentCursor(), wait);
    app.EndWaitCursor();
    EXPECT_EQ(app.GetWaitCursorCount(), 0);
    EXPECT_EQ(host::CurrentCursor(), arrow);
    app.EndWaitCursor();  // one End too many is ignored
    EXPECT_EQ(app.GetWaitCursorCount(), 0);
    EXPECT_EQ(host::CurrentCursor(), arrow);
}

}  // namespace
