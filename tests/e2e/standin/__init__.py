"""A stand-in for the web client at its real origin, for the end-to-end tests (see README.md)."""
