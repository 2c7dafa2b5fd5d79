// The owner of the precompiled header that every test binary uses.
