// The picture of the glass the views draw, taken from the controller's state.
#pragma once

#include "char_rom.h"
#include "clock.h"
#include "hd44780.h"
#include "panel_picture.h"

namespace sim {

// The cells as `rom` draws them; `now` decides the blinking cell's phase.
PanelPicture PictureOf(const panel::Controller& controller, panel::Rom rom, panel::Micros now);

}  // namespace sim
