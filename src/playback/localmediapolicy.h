#pragma once

#include <QByteArray>

// The device plays local files and nothing else. These are the rules that
// keep a crafted file from reaching the network or other files: demuxers of
// streaming manifests and playlists (HLS, DASH, Smooth Streaming, SDP) open
// further URIs, and sources other than the local file source read from
// elsewhere. Both are refused, as are the few decoders that a crafted file
// of a format this player does not play makes crash.
class LocalMediaPolicy {
public:
    // What the rules look at in a GStreamer element factory.
    struct Factory {
        QByteArray name;
        QByteArray klass;       // e.g. "Codec/Demuxer/Adaptive"
        bool uriSource = false; // makes elements for URIs (a source)
    };

    // The one source allowed: filesrc.
    static bool isLocalFileSource(const QByteArray &factoryName);
    // True for a factory whose elements must never be part of the pipeline.
    static bool refuses(const Factory &factory);
    // Sets GStreamer up if needed and gives every refused factory in its
    // registry the rank NONE, so decodebin never plugs one. Once per process.
    static void applyToRegistry();
    // True for a media type that only refused factories take in, such as
    // "application/x-hls": a file of that type is a manifest to refuse.
    // Known once applyToRegistry() has run.
    static bool isRefusedMediaType(const QByteArray &mediaType);
};
