#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>
#include <thread>

typedef struct _GstElement GstElement;
class SynthKeep;

// What the first file waits for on its way to the first sound, done on threads beside the
// pipeline while it is built and opened: the plugins it will load, the pad templates' caps
// that autoplugging parses, and for a MIDI file the synthesiser with its SoundFont loaded
// (tens of milliseconds), which the pipeline then takes instead of loading its own.
class PipelineWarmup {
public:
    explicit PipelineWarmup(const QByteArray& likelyFile);
    // Waits for the threads; a synthesiser not taken goes.
    ~PipelineWarmup();
    PipelineWarmup(const PipelineWarmup&) = delete;
    PipelineWarmup& operator=(const PipelineWarmup&) = delete;

    // The loaded synthesiser, once, waiting for its loading; null if none was made (the file
    // is not MIDI, or no SoundFont loads) or it was taken. The caller owns it.
    GstElement* takeSynth();

    // Makes autoplugging put a MIDI synthesiser slot (a bin) where FluidSynth would go; the
    // pipeline's owner fills it with fill() when it is added. Once a process.
    static void registerSynthSlot();
    static bool isSynthSlot(GstElement* element);
    // Puts `synth` (taken over; a new FluidSynth if null) into an empty slot. When the slot
    // stops (its pipeline is torn down or opens another file), the synthesiser leaves it
    // still open, with its SoundFont, and goes back to `keep`.
    static void fill(GstElement* slot, GstElement* synth, std::shared_ptr<SynthKeep> keep);

private:
    std::thread m_common;
    std::thread m_kind;
    std::mutex m_mutex;
    GstElement* m_synth = nullptr;
};

// The MIDI synthesiser kept for the run, between the files that use it. FluidSynth unloads
// its SoundFont going to NULL and loads it again from READY; kept in READY it stays loaded,
// and READY to PAUSED resets it (notes off, programs and controllers), as a new file needs.
class SynthKeep {
public:
    SynthKeep() = default;
    ~SynthKeep(); // the kept one goes
    SynthKeep(const SynthKeep&) = delete;
    SynthKeep& operator=(const SynthKeep&) = delete;

    // The kept synthesiser (the caller owns it), or null.
    GstElement* take();
    // Taken over, left open; one is kept, another goes.
    void put(GstElement* synth);
    // The kept one goes now.
    void clear();

private:
    std::mutex m_mutex;
    GstElement* m_synth = nullptr;
};
