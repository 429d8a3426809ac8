#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

// Passes of a MIDI file on repeat that join without a break. GStreamer's MIDI parser ends every
// pass with the end of the stream, which only a flush undoes, and a flush that reaches the sink
// throws away what it holds and starts it afresh: most of a second of silence at each join.
// The parser's end is held back instead, the parser restarted behind a flush that goes no
// further than it, and the next pass's times follow on from the last, so the synthesiser and
// the sink play on as through one long stream.
namespace midiloop {

class Loop {
public:
    // passGiven: called on a streaming thread when the parser has given a whole pass and
    // waits to be restarted.
    explicit Loop(std::function<void()> passGiven);
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // For an element just added to the pipeline: the MIDI parser is watched, others are left.
    void attach(GstElement* element);
    // The parser is gone with its file.
    void detach();
    // Whether an end is held back (repeat on). Off, the next end goes through.
    void setWanted(bool wanted);
    // After passGiven: the parser starts the next pass. False when it is gone or refused.
    bool restart();
    // The position within the pass being heard, from the stream's, which runs on over joins.
    qint64 inPass(qint64 streamNs) const;

    // Passes shorter than this are left to end (and be restarted at the player's pace).
    static constexpr qint64 kMinPassNs = 200'000'000;

    struct State; // shared with the parser's probe, which may outlive the loop

private:
    std::shared_ptr<State> m_state;
};

} // namespace midiloop
