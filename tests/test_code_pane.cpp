/*
 * Drives a CodePane inside a shown window with synthesized mouse, key and wheel events and checks
 * what it selects, copies, edits, scrolls and paints. Text goes in through AppendLine or typed
 * keys. It is read back in two forms: Text() gives bytes in which every line ends in CR LF, while
 * PlainText() and SelectedText() join lines with a bare LF. Positions are line and column pairs
 * counted from zero, turned into viewport pixels where a mouse event needs them. The clipboard is
 * shared by the whole process, so the fixture gives it a known value before each test. The last
 * test measures process memory through /proc to show that long text is neither doubled while it
 * grows nor copied for the clipboard.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sanitizers.h"
#include "window/code_pane.h"

namespace {

// The size is set in pixels, so it does not depend on the screen's resolution. The second family
// and the style hint are fallbacks for machines without the first.
QFont CodeFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(12);
  return font;
}

const std::vector<std::string> kFourLines = {"alpha one", "beta two", "gamma three", "delta"};

// gtest builds a new fixture for each test, so text, caret and holds do not carry over. Rows of a
// table inside one test do share the pane, which is why they reset the caret or clear the text
// themselves.
class CodePaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pane_.setFont(CodeFont());
    // With both bars on from the start, the viewport keeps its size as text grows, so row counts
    // and pixel positions taken earlier stay valid.
    pane_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Inside a window, as in the program: Qt skips a repaint that a top-level
    // window missed while its updates were off.
    pane_.setGeometry(0, 0, 300, 160);
    window_.resize(300, 160);
    window_.show();
    // A fatal failure here makes gtest skip the test body, so no events go to a window that never
    // appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QApplication::setActiveWindow(&window_);
    pane_.setFocus();
    // A sentinel: a copy that should do nothing must leave this text in place.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
  }

  void Fill(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) pane_.AppendLine(line);
  }

  // Each line carries its own index, so the text of a selection tells where it ends.
  void Numbered(int count) {
    for (int i = 0; i < count; ++i) pane_.AppendLine("line " + std::to_string(i));
  }

  // The middle of the caret's place before a column, in the viewport.
  QPoint At(int line, int column) const { return pane_.CursorRect(line, column).center(); }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&pane_, static_cast<Qt::Key>(key), modifiers);
  }

  // Reads the raw text/plain bytes instead of the clipboard's text(), so that line ends can be
  // compared exactly and the address of the data can be checked for sharing. No mime data gives an
  // empty array.
  static QByteArray ClipboardBytes() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime == nullptr ? QByteArray() : mime->data(QStringLiteral("text/plain"));
  }

  // The window must be declared before the pane. Members are destroyed in reverse order, so the
  // pane leaves its parent first; otherwise the window would delete a child that was not allocated
  // with new.
  QWidget window_;
  CodePane pane_{&window_};
};

TEST_F(CodePaneTest, MouseDragSelectsAPartAndCtrlCCopiesItWithCrLfBetweenLines) {
  Fill(kFourLines);
  QWidget* view = pane_.viewport();
  QTest::mousePress(view, Qt::LeftButton, {}, At(0, 6));
  QTest::mouseMove(view, At(1, 2));
  QTest::mouseMove(view, At(2, 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, At(2, 5));
  EXPECT_EQ(pane_.SelectedText(), "one\nbeta two\ngamma");
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ClipboardBytes(), "one\r\nbeta two\r\ngamma");

  // Upwards, and Shift with a click moves only the caret end.
  QTest::mousePress(view, Qt::LeftButton, {}, At(3, 3));
  QTest::mouseMove(view, At(1, 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, At(1, 5));
  EXPECT_EQ(pane_.SelectedText(), "two\ngamma three\ndel");
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, At(1, 0));
  EXPECT_EQ(pane_.SelectedText(), "beta two\ngamma three\ndel");

  // A drag below the last line reaches the end of the text.
  QTest::mousePress(view, Qt::LeftButton, {}, At(2, 6));
  // The y lies under the four short lines, but the x is that of column 2, and the selection ends
  // at that column of the last line, after "de".
  const QPoint below(At(3, 2).x(), view->height() - 2);
  QTest::mouseMove(view, below);
  QTest::mouseRelease(view, Qt::LeftButton, {}, below);
  EXPECT_EQ(pane_.SelectedText(), "three\nde");
}

TEST_F(CodePaneTest, DoubleClickSelectsAWord) {
  Fill(kFourLines);
  QWidget* view = pane_.viewport();
  // Column 8 is inside "three", which spans columns 6 to 11, so the selection has to grow both
  // ways from the pointer.
  QTest::mouseClick(view, Qt::LeftButton, {}, At(2, 8));
  QTest::mouseDClick(view, Qt::LeftButton, {}, At(2, 8));
  QTest::mouseRelease(view, Qt::LeftButton, {}, At(2, 8));
  EXPECT_EQ(pane_.SelectedText(), "three");
}

// Each row: where the caret starts, the keys, the selected text.
TEST_F(CodePaneTest, KeyboardSelection) {
  Fill(kFourLines);
  struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  struct Case {
    int line;
    int column;
    std::vector<Press> keys;
    const char* selected;
  };
  const Case cases[] = {
      {0, 0, {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, "alp"},
      {1, 2, {{Qt::Key_End, shift}}, "ta two"},
      {1, 4, {{Qt::Key_Home, shift}}, "beta"},
      {0, 6, {{Qt::Key_Down, shift}}, "one\nbeta t"},
      {2, 3, {{Qt::Key_Up, shift}, {Qt::Key_Up, shift}}, "ha one\nbeta two\ngam"},
      {1, 0, {{Qt::Key_Left, shift}}, "\n"},
      {1, 0, {{Qt::Key_Right, ctrlShift}}, "beta "},
      {2, 2, {{Qt::Key_End, ctrlShift}}, "mma three\ndelta"},
      {1, 3, {{Qt::Key_Home, ctrlShift}}, "alpha one\nbet"},
      {3, 5, {{Qt::Key_Left, shift}, {Qt::Key_Right, Qt::NoModifier}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    // Placing the caret without the third argument also drops the previous row's selection, so
    // each row starts with a fresh anchor.
    pane_.SetCursor(c.line, c.column);
    for (const Press& press : c.keys) Key(press.key, press.modifiers);
    EXPECT_EQ(pane_.SelectedText(), c.selected);
  }
}

TEST_F(CodePaneTest, PageKeysSelectAPageAndCtrlACtrlCCopyTheWholeTextAsKept) {
  Numbered(40);
  const int rows = pane_.VisibleLineCount();
  // If all 40 lines fitted in the view, a page step would have nothing to scroll.
  ASSERT_LT(rows, 40);
  pane_.SetCursor(0, 0);
  Key(Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(pane_.CursorLine(), rows);
  EXPECT_TRUE(pane_.SelectedText().endsWith(QString("line %1\n").arg(rows - 1)));
  EXPECT_EQ(pane_.SelectedText().count('\n'), rows);
  EXPECT_EQ(pane_.FirstVisibleLine(), rows);
  // The caret returns to the anchor, and a selection whose two ends meet counts as none.
  Key(Qt::Key_PageUp, Qt::ShiftModifier);
  EXPECT_FALSE(pane_.HasSelection());
  EXPECT_EQ(pane_.FirstVisibleLine(), 0);

  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  QByteArray expected;
  for (int i = 0; i < 40; ++i) expected += "line " + QByteArray::number(i) + "\r\n";
  EXPECT_EQ(ClipboardBytes(), expected);
  // Handed over as the pane keeps it, not copied.
  EXPECT_EQ(ClipboardBytes().constData(), pane_.Text().constData());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(expected));

  pane_.SetCursor(5, 0);
  // The caret was just placed without a selection, so the full selection checked next comes from
  // CopyAll itself.
  pane_.CopyAll();
  EXPECT_EQ(pane_.SelectedText(), pane_.PlainText());
  EXPECT_EQ(ClipboardBytes().constData(), pane_.Text().constData());
}

TEST_F(CodePaneTest, WithoutASelectionCopyLeavesTheClipboardAlone) {
  Fill(kFourLines);
  pane_.SetCursor(1, 1);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
}

TEST_F(CodePaneTest, CtrlEndAndTheScrollBarMaximumShowTheLastLine) {
  Numbered(200);
  QScrollBar* bar = pane_.verticalScrollBar();
  const QRect view = pane_.viewport()->rect();
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(pane_.CursorLine(), 199);
  EXPECT_EQ(pane_.CursorColumn(), 8);
  EXPECT_TRUE(view.contains(pane_.CursorRect()));
  EXPECT_EQ(bar->value(), bar->maximum());

  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(pane_.CursorLine(), 0);
  EXPECT_EQ(pane_.FirstVisibleLine(), 0);

  bar->setValue(bar->maximum());
  EXPECT_TRUE(view.contains(pane_.CursorRect(199, 8)));
  EXPECT_FALSE(view.contains(pane_.CursorRect(199 - pane_.VisibleLineCount(), 0)));

  // The wheel scrolls by three lines a notch, Ctrl+Up by one, without the caret.
  bar->setValue(10);
  // An angle delta of -120 is one notch downwards, so the first visible line goes from 10 to 13.
  QWheelEvent wheel(QPointF(20, 20), pane_.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pane_.viewport(), &wheel);
  EXPECT_EQ(pane_.FirstVisibleLine(), 13);
  Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(pane_.FirstVisibleLine(), 12);
  EXPECT_EQ(pane_.CursorLine(), 0);

  // Moving the caret off the view brings it back into view.
  Key(Qt::Key_Down);
  EXPECT_EQ(pane_.FirstVisibleLine(), 1);
}

TEST_F(CodePaneTest, HorizontalBarCoversTheLongestLineAndNoLineWraps) {
  const std::string ascii(150, 'w');
  std::string accented;
  // Two bytes each, so the line has 340 bytes but 170 columns; a scroll range computed from bytes
  // would reach far beyond its end.
  for (int i = 0; i < 170; ++i) accented += "\xc3\xa9";  // e acute
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int longest;
    int columns;
  };
  const Case cases[] = {
      {"ASCII", {"short", ascii, "mid line"}, 1, 150},
      {"beyond ASCII", {"short", ascii, accented, "x"}, 2, 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane_.ClearText();
    Fill(c.lines);
    // One line per appended string shows that the long ones were not wrapped.
    EXPECT_EQ(pane_.LineCount(), static_cast<int>(c.lines.size()));
    QScrollBar* bar = pane_.horizontalScrollBar();
    bar->setValue(bar->maximum());
    const QRect end = pane_.CursorRect(c.longest, c.columns);
    const int width = pane_.viewport()->width();
    // Scrolled fully right, the end of the longest line must be inside the viewport and within its
    // last 12 pixels, which bounds the range from both sides.
    EXPECT_LE(end.right(), width - 1);
    EXPECT_GE(end.right(), width - 12);  // and not much further
  }

  // Shortening the longest line shrinks the range with it.
  const int before = pane_.horizontalScrollBar()->maximum();
  pane_.SetCursor(2, 170);
  for (int i = 0; i < 100; ++i) Key(Qt::Key_Backspace);
  EXPECT_LT(pane_.horizontalScrollBar()->maximum(), before);
  pane_.horizontalScrollBar()->setValue(pane_.horizontalScrollBar()->maximum());
  EXPECT_LE(pane_.CursorRect(1, 150).right(), pane_.viewport()->width() - 1);
}

// Each row starts from "abc" / "def" with the caret or selection given.
TEST_F(CodePaneTest, EditingKeysChangeTheKeptTextAndUndoRestoresIt) {
  struct Case {
    const char* name;
    std::function<void()> act;
    QByteArray text;
  };
  const Case cases[] = {
      {"Return at a line end",
       [&] {
         pane_.SetCursor(0, 3);
         Key(Qt::Key_Return);
       },
       "abc\r\n\r\ndef\r\n"},
      {"Backspace at a line start joins lines",
       [&] {
         pane_.SetCursor(1, 0);
         Key(Qt::Key_Backspace);
       },
       "abcdef\r\n"},
      {"Delete at a line end joins lines",
       [&] {
         pane_.SetCursor(0, 3);
         Key(Qt::Key_Delete);
       },
       "abcdef\r\n"},
      {"typing replaces the selection",
       [&] {
         pane_.SetCursor(0, 1);
         pane_.SetCursor(1, 1, true);
         QTest::keyClicks(&pane_, "XY");
       },
       "aXYef\r\n"},
      {"typing at the end of the last line",
       [&] {
         pane_.SetCursor(1, 3);
         QTest::keyClicks(&pane_, "gh");
       },
       "abc\r\ndefgh\r\n"},
      {"pasting lines keeps CR LF",
       [&] {
         // The pasted text mixes LF and CR LF; both come out as a single CR LF in the kept text.
         QGuiApplication::clipboard()->setText(QStringLiteral("p\nq\r\nr"));
         pane_.SetCursor(0, 1);
         Key(Qt::Key_V, Qt::ControlModifier);
       },
       "ap\r\nq\r\nrbc\r\ndef\r\n"},
      {"cut",
       [&] {
         pane_.SetCursor(0, 2);
         pane_.SetCursor(1, 1, true);
         Key(Qt::Key_X, Qt::ControlModifier);
       },
       "abef\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane_.ClearText();
    Fill({"abc", "def"});
    c.act();
    EXPECT_EQ(pane_.Text(), c.text);
    // One undo must take back the whole action, even where two characters were typed over a
    // selection, and one redo must bring it all back.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane_.Text(), "abc\r\ndef\r\n");
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane_.Text(), c.text);
  }
  // This relies on "cut" being the last row, since the paste row writes the clipboard too. It also
  // shows that undoing and redoing the cut left the clipboard alone.
  EXPECT_EQ(ClipboardBytes(), "c\r\nd");  // what the cut took
}

// Three programs of one run: the pane shows and copies the first, which
// edits change; the others are kept aside as they were appended.
TEST_F(CodePaneTest, ThePaneHoldsARunsFirstProgramAndKeepsTheOthersAside) {
  using Programs = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void()> act;
    Programs programs;
  };
  const Case cases[] = {
      {"as written", [] {}, {"a1\r\na2\r\n", "b1\r\nb2\r\n", "c1\r\nc\xef\xbf\xbd\r\nd\r\n"}},
      {"typing changes the first only",
       [&] {
         pane_.SetCursor(1, 2);
         Key(Qt::Key_Return);
         QTest::keyClicks(&pane_, "z");
       },
       {"a1\r\na2\r\nz\r\n", "b1\r\nb2\r\n", "c1\r\nc\xef\xbf\xbd\r\nd\r\n"}},
      {"deleting the whole pane leaves the others",
       [&] {
         // Select all covers the shown program only. Once deleted, that program remains in the
         // list as an empty first entry, so the others keep their positions.
         Key(Qt::Key_A, Qt::ControlModifier);
         Key(Qt::Key_Delete);
       },
       {"", "b1\r\nb2\r\n", "c1\r\nc\xef\xbf\xbd\r\nd\r\n"}},
      {"a clear forgets them",
       [&] {
         pane_.ClearText();
         pane_.AppendLine("n");
       },
       {"n\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane_.ClearText();
    Fill({"a1", "a2"});
    // Lines appended from here on go to a new program and no longer change the line count or the
    // shown text.
    pane_.NextProgram();
    Fill({"b1", "b2"});
    pane_.NextProgram();
    // Kept in the clipboard's form, as the pane keeps its own lines.
    Fill({"c1", "c\xff\nd"});
    EXPECT_EQ(pane_.LineCount(), 2);
    EXPECT_EQ(pane_.PlainText(), "a1\na2");
    c.act();
    EXPECT_EQ(pane_.Text().toStdString(), c.programs.front());
    const std::vector<std::string_view> parts = pane_.Programs();
    // The parts are views that own no bytes, so they are copied into strings to compare them with
    // the expected list.
    EXPECT_EQ(Programs(parts.begin(), parts.end()), c.programs);
  }
}

TEST_F(CodePaneTest, TypingIntoAnEmptyPaneMakesALineAndDeletingItEmptiesThePane) {
  // The first typed character creates the line together with its CR LF, which Text() shows and
  // PlainText() leaves out.
  QTest::keyClicks(&pane_, "ab");
  EXPECT_EQ(pane_.Text(), "ab\r\n");
  EXPECT_EQ(pane_.PlainText(), "ab");
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_Delete);
  EXPECT_TRUE(pane_.Text().isEmpty());
  // Deleting everything leaves zero lines, not one empty line.
  EXPECT_EQ(pane_.LineCount(), 0);
  // Lines appended after typing follow what was typed.
  QTest::keyClicks(&pane_, "x");
  pane_.AppendLine("next");
  EXPECT_EQ(pane_.Text(), "x\r\nnext\r\n");
}

TEST_F(CodePaneTest, AppendedLinesAreKeptAsTheClipboardTakesThem) {
  pane_.AppendLine("plain");
  pane_.AppendLine("");
  pane_.AppendLine("two\nlines");
  pane_.AppendLine("caf\xc3\xa9");
  pane_.AppendLine("bad \xff byte");
  EXPECT_EQ(pane_.Text(), "plain\r\n\r\ntwo\r\nlines\r\ncaf\xc3\xa9\r\nbad \xef\xbf\xbd byte\r\n");
  // Five calls give six lines, because the embedded LF splits one of them; that puts the accented
  // word at index 4. The byte that is not valid UTF-8 was replaced by U+FFFD, three bytes long.
  EXPECT_EQ(pane_.LineCount(), 6);
  EXPECT_EQ(pane_.LineText(4), QString::fromUtf8("caf\xc3\xa9"));
  // Columns count characters, not bytes.
  pane_.SetCursor(4, 4);
  // From column 4, the end of the word, one step left must take in both bytes of the last
  // character.
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(pane_.SelectedText(), QString::fromUtf8("\xc3\xa9"));
}

TEST_F(CodePaneTest, HoldsAreCountedAndAClearWhileHeldKeepsTheHold) {
  int paints = 0;
  // Returning false lets each event go on to the viewport, so counting does not suppress the
  // painting. The filter sits on the viewport because that is the widget a scroll area paints its
  // content on.
  struct PaintCounter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter;
  counter.count = &paints;
  pane_.viewport()->installEventFilter(&counter);

  Fill({"before"});
  QTest::qWait(50);  // the repaint asked for before the hold
  paints = 0;
  pane_.Hold();
  pane_.Hold();
  EXPECT_EQ(pane_.HoldCount(), 2);
  pane_.AppendLine("held");
  // Clearing empties the text but must not touch the hold count; otherwise the releases that
  // follow would no longer match their holds.
  pane_.ClearText();
  EXPECT_EQ(pane_.HoldCount(), 2);
  EXPECT_TRUE(pane_.PlainText().isEmpty());
  pane_.AppendLine("after the clear");
  pane_.Release();
  EXPECT_EQ(pane_.HoldCount(), 1);
  // Runs the event loop with one hold still in place, so a repaint that had been let through would
  // be counted here.
  QTest::qWait(50);
  EXPECT_EQ(paints, 0);

  pane_.Release();
  EXPECT_EQ(pane_.HoldCount(), 0);
  // The repaint arrives through the event loop some time after the last release, hence a wait with
  // a limit instead of an immediate check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 1000));
  EXPECT_EQ(pane_.Text(), "after the clear\r\n");
  pane_.Release();  // one release too many changes nothing
  EXPECT_EQ(pane_.HoldCount(), 0);
}

#if !defined(EXPRGEN_TESTS_SANITIZED)
// The sanitizers' own memory would hide what the pane keeps.
long StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value follows the colon as padding, digits and a unit; stol skips the leading white
    // space and stops at the unit. The colon in the prefix keeps a key from matching a longer
    // name.
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  // Reached when the key is absent or the file could not be opened, as reading from a failed
  // stream ends the loop at once.
  return -1;
}

TEST_F(CodePaneTest, ALongProgramGrowsWithoutBeingHeldTwiceAndTheClipboardSharesIt) {
  // Writing 5 resets the process's peak memory to what it holds now.
  if (!(std::ofstream("/proc/self/clear_refs") << "5" << std::flush)) {
    GTEST_SKIP() << "the peak memory cannot be reset here";
  }
  // The baseline is taken after the reset, so the figures below measure growth and leave out what
  // the process already used.
  const long before = StatusKiB("VmRSS");
  pane_.Hold();
  // 1,250,000 lines of 28 bytes: 35 MB, just past a doubling of 32 MiB, where
  // a copy into a larger block would hold the text twice.
  const std::string line(26, 'x');
  for (int i = 0; i < 1250000; ++i) pane_.AppendLine(line);
  pane_.Release();
  const long held = StatusKiB("VmRSS") - before;
  const long peak = StatusKiB("VmHWM") - before;
  // Bytes shifted down to KiB, the unit of the status values: 35,000,000 bytes are 34,179 KiB.
  const long text = static_cast<long>(pane_.Text().size() >> 10);
  // An eighth of the text, about 4,270 KiB, is allowed for other allocations. A second full copy
  // during growth would add some 34,000 KiB and go well past it.
  EXPECT_LT(peak, held + text / 8) << "KiB: text " << text << ", held " << held;

  pane_.CopyAll();
  // QByteArray shares its data when copied, so equal addresses mean that pane, clipboard and this
  // variable all use one block.
  const QByteArray copied = QGuiApplication::clipboard()->mimeData()->data("text/plain");
  EXPECT_EQ(copied.constData(), pane_.Text().constData()) << "the clipboard holds a copy";
  // The peak was not reset in between, so the same bound now covers the copy as well.
  EXPECT_LT(StatusKiB("VmHWM") - before, held + text / 8);
}
#endif

}  // namespace
