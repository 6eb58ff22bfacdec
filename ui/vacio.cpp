// Keeps the interface library non-empty until the first screen arrives.
