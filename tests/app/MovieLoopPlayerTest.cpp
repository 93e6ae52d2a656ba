// The actions that end a pass of a --loop movie, played by an independent
// player on frame 3 of a four-frame movie: with passes left the movie goes
// on to frame 4; after the last pass it stays on frame 3. Frame 1 may set
// the counter as if passes were already done. Skips when the player or
// ImageMagick is missing.
#include <gtest/gtest.h>

#include "app/MovieLoop.h"
#include "swf/actions/SWFActionPush.h"
#include "tests/swf/actions/ActionMovie.h"

using namespace qv;
using namespace qv::test;

namespace {

TFrameTags PassMovie(int passes, int donePasses) {
    return [passes, donePasses](int frame, TBitsEngine& e) {
        if (donePasses > 0)
            ActionsOn(0, [donePasses](TSWFActionList& l) {
                auto& p = l.Add<TSWFActionPush>();
                p.AddValue(std::string(kPassCounterName));
                p.AddValue(int32_t(donePasses));
                l.Add<TSWFActionSetVariable>();
            })(frame, e);
        ActionsOn(2, [passes](TSWFActionList& l) { BuildPassActions(l, passes); })(frame, e);
    };
}

class MovieLoopPlayerTest : public ActionMoviePlayer {};

}  // namespace

TEST_F(MovieLoopPlayerTest, PassCounterDecidesToStop) {
    const struct {
        const char* name;
        int passes, done;
        int frame3, frame4;
    } rows[] = {
        {"first of two passes", 2, 0, kBlue, kYellow},
        {"second of two passes", 2, 1, kBlue, kNotReached},
        {"one pass", 1, 0, kBlue, kNotReached},
        {"second of three passes", 3, 1, kBlue, kYellow},
    };
    for (const auto& r : rows) {
        const std::array<int, 4> shown = Played(r.name, PassMovie(r.passes, r.done));
        EXPECT_EQ(shown[2], r.frame3) << r.name;
        EXPECT_EQ(shown[3], r.frame4) << r.name;
    }
}
