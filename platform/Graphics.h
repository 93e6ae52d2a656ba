// Base classes of the graphic objects: TPersistent (copyable through
// Assign) and TGraphic (a picture that loads from and saves to streams and
// reports changes and progress through events).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Palette.h"
#include "platform/Types.h"

namespace qv {

class TCanvas;
class TStream;

// Raised when Assign meets a source it cannot copy.
class EConvertError : public Exception { using Exception::Exception; };

class TPersistent {
public:
    virtual ~TPersistent() = default;
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;

    // Copies Source into this object; the base asks Source to AssignTo this
    // object and raises EConvertError when neither side knows how.
    virtual void Assign(const TPersistent* Source);
    virtual std::string ClassName() const { return "TPersistent"; }

protected:
    virtual void AssignTo(TPersistent* Dest) const;
};

enum class TProgressStage { psStarting, psRunning, psEnding };

using TNotifyEvent = std::function<void(TPersistent* Sender)>;
using TProgressEvent =
    std::function<void(TPersistent* Sender, TProgressStage Stage, uint8_t PercentDone,
                       bool RedrawNow, const TRect& R, const std::string& Msg)>;

class TGraphic : public TPersistent {
public:
    std::string ClassName() const override { return "TGraphic"; }

    virtual bool GetEmpty() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetWidth(int32_t Value) = 0;
    virtual void SetHeight(int32_t Value) = 0;
    // The palette the graphic is drawn with (owned by the graphic), or nil.
    virtual TPalette* GetPalette() { return nullptr; }
    virtual void SetPalette(TPalette*) {}
    virtual bool Equals(const TGraphic* Other) const { return Other == this; }
    // Draws the graphic over Rect of Canvas; the base draws nothing.
    virtual void Draw(TCanvas& Canvas, const TRect& Rect);

    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToStream(TStream& Stream) = 0;
    virtual void LoadFromFile(const std::string& FileName);
    virtual void SaveToFile(const std::string& FileName);

    bool Empty() const { return GetEmpty(); }
    int32_t Width() const { return GetWidth(); }
    int32_t Height() const { return GetHeight(); }

    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    bool PaletteModified() const { return FPaletteModified; }
    void SetPaletteModified(bool Value) { FPaletteModified = Value; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    // Sets Modified and fires OnChange with Sender.
    virtual void Changed(TPersistent* Sender);
    // Fires OnProgress when it is assigned.
    virtual void Progress(TPersistent* Sender, TProgressStage Stage, uint8_t PercentDone,
                          bool RedrawNow, const TRect& R, const std::string& Msg);

private:
    bool FModified = false;
    bool FPaletteModified = false;
    bool FTransparent = false;
};

}  // namespace qv
