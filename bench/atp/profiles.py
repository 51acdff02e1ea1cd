"""The link profiles of the transport benchmark, shared by the benchmark and the emulator's
accuracy check. The same settings apply in both directions."""

# Bursty loss for profile C (Gilbert's model): bad spells last 3 steps on average (r = 1/3) and
# lose every packet, good spells lose none; p = 0.017544 makes bad spells 5% of the time. A step
# is the 78.125 ms that a 1500-byte packet takes at 153.6 kbit/s, so a busy link loses bursts of
# 3 full-size packets on average, and the channel goes on changing while the link is idle (a
# packet sent seconds after a lost one is lost with the mean 5%, not with the bad state's 100%).
PROFILES = {
    "A": {"title": "14.4 kbit/s, 300 ms one way, 1% loss",
          "settings": {"rate": 14400, "delay": 300, "loss": 0.01, "limit": 32},
          "mean_loss": 0.01},
    "B": {"title": "64 kbit/s, 200 ms one way, 3% loss",
          "settings": {"rate": 64000, "delay": 200, "loss": 0.03, "limit": 32},
          "mean_loss": 0.03},
    "C": {"title": "153.6 kbit/s, 150 ms one way, 5% bursty loss",
          "settings": {"rate": 153600, "delay": 150, "ge_p": 0.017544, "ge_r": 0.333333,
                       "ge_k": 0, "ge_h": 1, "ge_step": 78.125, "limit": 32},
          "mean_loss": 0.05},
    # C's link without loss: what ATP's pacing costs by itself.
    "D": {"title": "153.6 kbit/s, 150 ms one way, no loss",
          "settings": {"rate": 153600, "delay": 150, "loss": 0, "limit": 32},
          "mean_loss": 0},
}

for _key, _profile in PROFILES.items():
    _profile["rate"] = _profile["settings"]["rate"]
    _profile["delay"] = _profile["settings"]["delay"]
    _profile["link"] = ",".join(f"{k}={v}" for k, v in _profile["settings"].items())
