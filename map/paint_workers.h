// The threads that paint the map's pictures: a job split into bands, each band run once,
// on the workers and on the calling thread together.
#pragma once

#include <cstddef>
#include <functional>

// Runs paintBand(band) once for each band in [0, bands), spread over the painting workers,
// and returns when every band is done. Each band must write only its own memory. Called
// from one thread at a time.
void RunPaintBands(std::size_t bands, const std::function<void(std::size_t band)>& paintBand);

// How many threads paint from now on, the calling thread included; 0 for one per core that
// this process may run on.
void SetPaintWorkers(unsigned count);
// The threads that paint now.
unsigned PaintWorkers();
