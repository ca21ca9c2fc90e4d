"""Tools for tests that meet the desktop services (see README.md)."""
