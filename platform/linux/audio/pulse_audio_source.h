#pragma once

#include <memory>

#include "platform/audio_source.h"
#include "platform/clock.h"

namespace qc::linux_desktop {

// The system's audio output as recorded from the sound server (PulseAudio, or
// PipeWire's pulse server, so any desktop that runs either): the default
// sink's monitor ("@DEFAULT_MONITOR@"), 48 kHz stereo float32 in ~10 ms
// pieces, handed to the sink on the source's own thread.
//
// Every piece is timed on the host clock from the stream's own sample
// position, anchored by the stream's first timing report (libpulse asks for it
// as the stream becomes ready, before any data comes) and again only after a
// discontinuity the server reports (suspension, a move to another device, a
// new connection). The server is reached in the background, within a time
// limit, and reached again whenever it went away or did not answer, until the
// source is destroyed. Create and destroy on one thread.
//
// The factory's first source starts listening when the factory is made, and
// the first startAudio takes it: a monitor hears nothing from before its
// stream flows, so the earlier it flows the more of the sound already playing
// reaches the file. Until taken, its pieces are dropped and its notices held
// for the sink. startAudio waits for nothing from the server: a piece that
// comes late is still timed by its place in the stream.
//
// What a sink rendered before the stream connected never reaches a monitor.
// PulseAudio renders as far ahead as the sink's latency, which a player on the
// server's default buffer (2 s) makes up to 2 s; the monitor's own latency
// shortens that only for what is rendered after it connects. PipeWire renders
// one quantum ahead.
std::unique_ptr<platform::AudioSourceFactory> makePulseAudioSources(platform::HostClock& clock);

}  // namespace qc::linux_desktop
