/*
 * Checks the about box: its caption, fixed size, the place and text of each control, and that only
 * its button or the Esc key closes it. Each close case builds and shows a fresh box, so no case
 * sees the state another left behind.
 */
#include "tests/gui/GuiTest.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/gui/AboutForm.h"

using namespace qv;

namespace {

TEST(AboutFormTest, LayoutAndTexts) {
    TfrmAbout about;
    EXPECT_EQ(about.windowTitle(), "关于");
    EXPECT_EQ(about.size(), QSize(394, 218));
    // Equal minimum and maximum sizes mean the box cannot be resized.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_EQ(about.Image1->geometry(), QRect(12, 48, 33, 33));
    EXPECT_EQ(about.L13->text(), "Quorvane 2.0");
    EXPECT_EQ(about.L13->pos(), QPoint(128, 8));
    EXPECT_EQ(about.Bevel1->geometry(), QRect(8, 163, 379, 2));
    EXPECT_EQ(about.B1->text(), "确定(&O)");
    EXPECT_EQ(about.B1->geometry(), QRect(162, 180, 75, 25));
}

TEST(AboutFormTest, ClosedByItsButtonOrEscOnly) {
    struct TCloseCase {
        const char* Name;
        std::function<void(TfrmAbout&)> Act;
        bool Closes;
    };
    // Esc closes the box whether the button or the box has focus, while an ordinary key such as A
    // leaves it open.
    const TCloseCase cases[] = {
        {"button", [](TfrmAbout& a) { a.B1->click(); }, true},
        {"Esc on the button", [](TfrmAbout& a) { QTest::keyClick(a.B1, Qt::Key_Escape); }, true},
        {"Esc on the box", [](TfrmAbout& a) { QTest::keyClick(&a, Qt::Key_Escape); }, true},
        {"another key", [](TfrmAbout& a) { QTest::keyClick(&a, Qt::Key_A); }, false},
    };
    for (const TCloseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new box for each case, because a closed box would make every later case pass or fail
        // for the wrong reason.
        TfrmAbout about;
        about.show();
        c.Act(about);
        // A box that closed is hidden, so visibility is the inverse of the expected close.
        EXPECT_EQ(about.isVisible(), !c.Closes);
    }
}

}  // namespace
