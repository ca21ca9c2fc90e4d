"""How a benchmark prints one series of figures."""
import statistics


def summary(name, values, unit, scale=1.0, width=40):
    """One line: the series' median, min and max (each divided by scale) in its unit."""
    values = [v / scale for v in values]
    return "%-*s median %8.1f %s   min %8.1f   max %8.1f" % (width, name, statistics.median(values), unit,
                                                          min(values), max(values))
