// Movies whose actions decide what is seen, played by an independent
// player. Skips when the player or ImageMagick is missing.
#include <gtest/gtest.h>

#include "swf/actions/SWFActionBranches.h"
#include "swf/actions/SWFActionPush.h"
#include "swf/actions/SWFActionsBasic.h"
#include "swf/actions/SWFClipActions.h"
#include "ActionMovie.h"

using namespace qv;
using namespace qv::test;

using Frames = std::array<int, 4>;

class ActionPlayerTest : public ActionMoviePlayer {};

TEST_F(ActionPlayerTest, StopKeepsItsFrame) {
    EXPECT_EQ(Played("plain", [](int, TBitsEngine&) {}), Frames({kRed, kGreen, kBlue, kYellow}));
    EXPECT_EQ(Played("stop", ActionsOn(1, [](TSWFActionList& l) { l.Add<TSWFActionStop>(); })),
              Frames({kRed, kGreen, kNotReached, kNotReached}));
}

TEST_F(ActionPlayerTest, GotoFrameAndGotoLabelJump) {
    // From frame 2 to frame 4, stopping there: frame 3 is skipped.
    const Frames jumped = Played("goto", ActionsOn(1, [](TSWFActionList& l) {
                                     l.Add<TSWFActionGotoFrame>().SetFrame(3);
                                     l.Add<TSWFActionStop>();
                                 }));
    EXPECT_EQ(jumped[2], kNotReached);
    EXPECT_EQ(jumped[3], kYellow);

    const Frames labelled = Played("label", [](int frame, TBitsEngine& e) {
        if (frame == 2) TSWFFrameLabel("end").WriteToStream(e);
        ActionsOn(0, [](TSWFActionList& l) {
            l.Add<TSWFActionGoToLabel>().SetLabel("end");
            l.Add<TSWFActionStop>();
        })(frame, e);
    });
    EXPECT_EQ(labelled[1], kNotReached);
    EXPECT_EQ(labelled[2], kBlue);
    EXPECT_EQ(labelled[3], kNotReached);
}

// On frame 1: if a < b go to frame 3, else to frame 2, and stop.
TEST_F(ActionPlayerTest, ComparisonPicksTheBranch) {
    auto compare = [](int32_t a, int32_t b) {
        return ActionsOn(0, [a, b](TSWFActionList& l) {
            l.Add<TSWFActionPush>().AddValue(a);
            l.Add<TSWFActionPush>().AddValue(b);
            l.Add<TSWFActionLess>();
            auto& less = l.Add<TSWFActionIf>();
            l.Add<TSWFActionGotoFrame>().SetFrame(1);
            l.Add<TSWFActionStop>();
            auto& done = l.Add<TSWFActionJump>();
            l.AddLabel(less.MarkerSlot());
            l.Add<TSWFActionGotoFrame>().SetFrame(2);
            l.Add<TSWFActionStop>();
            l.AddLabel(done.MarkerSlot());
        });
    };
    const Frames less = Played("less", compare(1, 2));
    EXPECT_EQ(less[1], kNotReached);
    EXPECT_EQ(less[2], kBlue);
    const Frames notLess = Played("notless", compare(2, 1));
    EXPECT_EQ(notLess[1], kGreen);
    EXPECT_EQ(notLess[2], kNotReached);
}

// An empty sprite placed in frame 1 whose enter-frame handler sends the
// main timeline to frame 4 and stops it there: frame 3 is never reached.
TEST_F(ActionPlayerTest, ClipActionOnASprite) {
    const Frames shown = Played("clip", [](int frame, TBitsEngine& e) {
        if (frame != 0) return;
        TMemoryStream body;
        {
            TBitsEngine b(body);
            b.WriteWord(10);  // sprite ID
            b.WriteWord(1);   // frame count
            TSWFShowFrame().WriteToStream(b);
            TSWFEnd().WriteToStream(b);
        }
        body.SetPosition(0);
        WriteTagFromStream(e.Stream(), tagDefineSprite, body, 0);
        TSWFPlaceObject2 place;
        place.SetDepth(2);
        place.SetCharacterID(10);
        place.SetSWFVersion(6);
        TSWFClipActionRecord& r = place.GetClipActions().AddRecord(ceEnterFrame);
        r.Add<TSWFActionSetTarget>().SetTargetName("/");
        r.Add<TSWFActionGotoFrame>().SetFrame(3);
        r.Add<TSWFActionStop>();
        r.Add<TSWFActionSetTarget>();
        place.WriteToStream(e);
    });
    EXPECT_EQ(shown[2], kNotReached);
    EXPECT_EQ(shown[3], kYellow);
}
