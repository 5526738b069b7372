"""Test peer for the station: TNC2 emulator with simulated BBSs and stations."""
