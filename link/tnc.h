// The dialogue with the TNCs and the stations behind them, for the sessions
// above the link layer: reading lines, command and converse mode, connect and
// disconnect recognition, link-state queries, the partner's identity, the
// set-up command sets, TNC command files and the outside terminal. Every
// function works on one Ports object; most on its current port.
#pragma once
#include "link/identify.h"
#include "link/line_read.h"
#include "link/link_state.h"
#include "link/tnc_setup.h"
