// The oscilloscope's envelope batch and column rule, shared by scope.cpp and its tests.
#pragma once

#include <SDL.h>

#include <vector>

namespace platform {

using GeoVertex = SDL_Vertex;

// Parts of one image waiting to be drawn, as integer source and destination rectangles, and the
// mesh built from them.
struct PartBatch {
    std::vector<GeoVertex> vertices;
    std::vector<int> indices;  // only grows
    std::vector<SDL_Rect> src, dst;

    void add(const SDL_Rect& s, const SDL_Rect& d);
    // All queued parts as one mesh; the queue is emptied on success. False, with the queue kept,
    // when the mesh path is unavailable or was refused.
    bool draw_geometry(SDL_Texture* tex);
    // One SDL_RenderCopy per queued part; the queue is kept.
    void draw_copies(SDL_Texture* tex) const;
    void clear();
};

// Columns for a scope w logical units wide at the current g_k.
int scope_columns(float w);

}  // namespace platform
