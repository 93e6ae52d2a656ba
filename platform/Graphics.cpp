/*
 * Supplies the default behaviour of TPersistent and TGraphic. Assign hands over to the source's
 * AssignTo, whose base version raises EConvertError, so a copy succeeds only when an override on
 * one side handles the pair. File loading and saving wrap a TFileStream around the stream methods.
 * Changes go through Changed, which sets the modified flag before firing OnChange.
 */
#include "platform/Graphics.h"

#include "platform/Stream.h"

namespace qv {

void TPersistent::Assign(const TPersistent* Source) {
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                        (Dest ? Dest->ClassName() : std::string("nil")));
}

void TGraphic::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
    TFileStream stream(FileName, TFileMode::fmCreate);
    SaveToStream(stream);
}

void TGraphic::Draw(TCanvas&, const TRect&) {}

void TGraphic::SetModified(bool Value) {
    // Setting Modified to true goes through Changed, so OnChange fires. Clearing it fires nothing.
    if (Value)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::SetTransparent(bool Value) {
    // Only a real change calls Changed, so setting the same value twice notifies once.
    if (Value != FTransparent) {
        FTransparent = Value;
        Changed(this);
    }
}

void TGraphic::Changed(TPersistent* Sender) {
    FModified = true;
    if (OnChange) OnChange(Sender);
}

void TGraphic::Progress(TPersistent* Sender, TProgressStage Stage, uint8_t PercentDone,
                        bool RedrawNow, const TRect& R, const std::string& Msg) {
    if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

}  // namespace qv
