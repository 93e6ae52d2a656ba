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

namespace {

using TActionFill = std::function<void(TSWFActionList&)>;

const Frames kPlayedOn = {kRed, kGreen, kBlue, kYellow};
const Frames kStoppedOn2 = {kRed, kGreen, kNotReached, kNotReached};

// Frame 2 runs `work`, which leaves a value on the stack, and stops there
// when the value equals `expected` (Equals2, If over a Stop); otherwise
// the movie plays on.
TFrameTags StopIfEqual(const TActionFill& work, const TPushVariant& expected) {
    return ActionsOn(1, [work, expected](TSWFActionList& l) {
        work(l);
        l.Add<TSWFActionPush>().AddValue(expected);
        l.Add<TSWFActionEquals2>();
        l.Add<TSWFActionNot>();
        auto& differ = l.Add<TSWFActionIf>();
        l.Add<TSWFActionStop>();
        l.AddLabel(differ.MarkerSlot());
    });
}

// Calls the function `name` with the one argument 41.
void CallWith41(TSWFActionList& l, const std::string& name) {
    auto& args = l.Add<TSWFActionPush>();
    args.AddValue(int32_t(41));
    args.AddValue(int32_t(1));
    args.AddValue(name);
    l.Add<TSWFActionCallFunction>();
}

}  // namespace

// function next(a) { return a + 1; } next(41) gives 42.
TEST_F(ActionPlayerTest, DefineFunctionIsCalled) {
    auto work = [](TSWFActionList& l) {
        auto& f = l.Add<TSWFActionDefineFunction>();
        f.SetFunctionName("next");
        f.Params().push_back("a");
        l.Add<TSWFActionPush>().AddValue(std::string("a"));
        l.Add<TSWFActionGetVariable>();
        l.Add<TSWFActionPush>().AddValue(int32_t(1));
        l.Add<TSWFActionAdd2>();
        l.Add<TSWFActionReturn>();
        l.AddLabel(f.MarkerSlot());
        CallWith41(l, "next");
    };
    EXPECT_EQ(Played("function", StopIfEqual(work, int32_t(42))), kStoppedOn2);
    EXPECT_EQ(Played("function-other", StopIfEqual(work, int32_t(41))), kPlayedOn);
}

// The same with DefineFunction2, its argument in register 1.
TEST_F(ActionPlayerTest, DefineFunction2ReadsItsRegister) {
    auto work = [](TSWFActionList& l) {
        auto& f = l.Add<TSWFActionDefineFunction2>();
        f.SetFunctionName("next");
        f.SetRegisterCount(2);
        f.AddParam("a", 1);
        l.Add<TSWFActionPush>().AddValue(int32_t(1), ptRegister);
        l.Add<TSWFActionPush>().AddValue(int32_t(1));
        l.Add<TSWFActionAdd2>();
        l.Add<TSWFActionReturn>();
        l.AddLabel(f.MarkerSlot());
        CallWith41(l, "next");
    };
    EXPECT_EQ(Played("function2", StopIfEqual(work, int32_t(42)), 7), kStoppedOn2);
    EXPECT_EQ(Played("function2-other", StopIfEqual(work, int32_t(41)), 7), kPlayedOn);
}

// o = {x: 5}; x = 1; with (o) { seen = x; } leaves seen at 5, not 1.
TEST_F(ActionPlayerTest, WithLooksUpNamesInItsObject) {
    auto work = [](TSWFActionList& l) {
        auto& o = l.Add<TSWFActionPush>();
        o.AddValue(std::string("o"));
        o.AddValue(std::string("x"));
        o.AddValue(int32_t(5));
        o.AddValue(int32_t(1));
        l.Add<TSWFActionInitObject>();
        l.Add<TSWFActionSetVariable>();
        auto& x = l.Add<TSWFActionPush>();
        x.AddValue(std::string("x"));
        x.AddValue(int32_t(1));
        l.Add<TSWFActionSetVariable>();
        l.Add<TSWFActionPush>().AddValue(std::string("o"));
        l.Add<TSWFActionGetVariable>();
        auto& with = l.Add<TSWFActionWith>();
        auto& seen = l.Add<TSWFActionPush>();
        seen.AddValue(std::string("seen"));
        seen.AddValue(std::string("x"));
        l.Add<TSWFActionGetVariable>();
        l.Add<TSWFActionSetVariable>();
        l.AddLabel(with.MarkerSlot());
        l.Add<TSWFActionPush>().AddValue(std::string("seen"));
        l.Add<TSWFActionGetVariable>();
    };
    EXPECT_EQ(Played("with", StopIfEqual(work, int32_t(5))), kStoppedOn2);
    EXPECT_EQ(Played("with-outside", StopIfEqual(work, int32_t(1))), kPlayedOn);
}

// try { throw "boom"; } catch (e) { caught = e; } leaves caught at "boom";
// the catch in a variable or in register 1. Without a throw the catch block
// is skipped. A throw nobody catches would end the frame's actions before
// the Stop, so stopping on frame 2 shows that the catch block ran.
TEST_F(ActionPlayerTest, TryCatchesWhatIsThrown) {
    auto work = [](bool inRegister, bool throws) {
        return [inRegister, throws](TSWFActionList& l) {
            auto& t = l.Add<TSWFActionTry>();
            t.SetCatchBlock(true);
            if (inRegister) {
                t.SetCatchInRegister(true);
                t.SetCatchRegister(1);
            } else {
                t.SetCatchName("e");
            }
            l.Add<TSWFActionPush>().AddValue(std::string("boom"));
            if (throws)
                l.Add<TSWFActionThrow>();
            else
                l.Add<TSWFActionPop>();
            l.AddLabel(t.TryMarkerSlot());
            l.Add<TSWFActionPush>().AddValue(std::string("caught"));
            if (inRegister) {
                l.Add<TSWFActionPush>().AddValue(int32_t(1), ptRegister);
            } else {
                l.Add<TSWFActionPush>().AddValue(std::string("e"));
                l.Add<TSWFActionGetVariable>();
            }
            l.Add<TSWFActionSetVariable>();
            l.AddLabel(t.CatchMarkerSlot());
            l.Add<TSWFActionPush>().AddValue(std::string("caught"));
            l.Add<TSWFActionGetVariable>();
        };
    };
    const TPushVariant boom = std::string("boom");
    EXPECT_EQ(Played("try-variable", StopIfEqual(work(false, true), boom), 7), kStoppedOn2);
    EXPECT_EQ(Played("try-register", StopIfEqual(work(true, true), boom), 7), kStoppedOn2);
    EXPECT_EQ(Played("try-nothrow", StopIfEqual(work(false, false), boom), 7), kPlayedOn);
}

// GotoFrame2 from frame 1 to a frame number taken from the stack (1-based)
// or to a label, stopping there or playing on.
TEST_F(ActionPlayerTest, GotoFrame2JumpsToAFrameFromTheStack) {
    auto jump = [](const TPushVariant& target, bool play) {
        return [target, play](int frame, TBitsEngine& e) {
            if (frame == 3) TSWFFrameLabel("last").WriteToStream(e);
            ActionsOn(0, [target, play](TSWFActionList& l) {
                l.Add<TSWFActionPush>().AddValue(target);
                l.Add<TSWFActionGotoFrame2>().SetPlayFlag(play);
            })(frame, e);
        };
    };
    const Frames stopAt3 = Played("goto2-number", jump(int32_t(3), false));
    EXPECT_EQ(stopAt3[1], kNotReached);
    EXPECT_EQ(stopAt3[2], kBlue);
    EXPECT_EQ(stopAt3[3], kNotReached);
    const Frames playFrom3 = Played("goto2-play", jump(int32_t(3), true));
    EXPECT_EQ(playFrom3[1], kNotReached);
    EXPECT_EQ(playFrom3[2], kBlue);
    EXPECT_EQ(playFrom3[3], kYellow);
    const Frames label = Played("goto2-label", jump(std::string("last"), false));
    EXPECT_EQ(label[1], kNotReached);
    EXPECT_EQ(label[2], kNotReached);
    EXPECT_EQ(label[3], kYellow);
}
