// The composer has no composition engine: a transition ends or starts the primary segment.
#include "platform/dmusic/dmusic_local.h"

namespace dmusic {

HRESULT Composer::QueryInterface(REFIID iid, void** object) {
    // IUnknown and both composer interfaces give the same pointer.
    if (iid == IID_IUnknown || iid == IID_IDirectMusicComposer || iid == IID_IDirectMusicComposer8)
        return Hand(static_cast<IDirectMusicComposer8*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

// Command, flags and chord map are ignored. Every output is cleared first, so each early return
// leaves them null; only toSegmentState can be filled, by PlaySegmentEx, which with flags 0 starts
// the segment as primary on the default path.
HRESULT Composer::AutoTransition(IDirectMusicPerformance* performance, IDirectMusicSegment* toSegment, WORD, DWORD,
                                 IDirectMusicChordMap*, IDirectMusicSegment** transitionSegment,
                                 IDirectMusicSegmentState** toSegmentState,
                                 IDirectMusicSegmentState** transitionSegmentState) {
    if (transitionSegment) *transitionSegment = nullptr;
    if (toSegmentState) *toSegmentState = nullptr;
    if (transitionSegmentState) *transitionSegmentState = nullptr;
    if (!performance) return E_POINTER;
    Performance* own = AsPerformance(performance);
    // Only this library's Performance is accepted, and it must be open.
    if (!own) return E_INVALIDARG;
    if (!own->Open()) return DMUS_E_NOT_INIT;
    if (!toSegment) {
        own->StopPrimary();
        return S_OK;
    }
    return own->PlaySegmentEx(toSegment, nullptr, nullptr, 0, 0, toSegmentState, nullptr, nullptr);
}

}  // namespace dmusic
