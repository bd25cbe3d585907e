// What a terminal makes of a console's bytes. A control sequence read whole shows nothing and
// changes only what it names; one cut short or ill-formed leaves the terminal inside it, and
// what follows may never show: tmux 3.3a shows nothing that comes within 5 s after an ESC
// followed by a byte that starts no sequence. Debian 12's systemd (252) writes one when it
// shortens a coloured unit name for the console's width: the ESC of its colour's end is kept
// and the rest of the sequence replaced by "…".
#pragma once

#include <cstddef>
#include <string_view>

namespace appliance {

// Where the first escape sequence that is not whole begins (its ESC), or npos when every one
// is: CSI (ESC [, parameters, intermediates, a final byte), a control string (ESC ], P, X, ^
// or _, to ST; an OSC also to BEL, as xterm ends it) or any other escape (intermediates and
// a final byte). One that the bytes end inside counts as not whole.
std::size_t FirstBrokenEscape(std::string_view bytes);

}  // namespace appliance
