// The one Qt application that benchmarks with windows need, drawing off screen.
#pragma once

// Makes the application at the first call.
void EnsureApplication();
