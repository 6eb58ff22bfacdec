// Keeps the application library non-empty until the window arrives.
