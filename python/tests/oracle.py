"""An independent, plain-Python model of the curve refinement and of the
pressure levels, written from the routines' rules step by step
(1-based arrays, the same order of operations, IEEE doubles). The tests hold
the library to it on the worked examples, on random tables within the
documented limits and on tables drawn next to every threshold."""
import math

from crpow import pow_cr

UNDEF = 1.0e-20
SCREENED = 1.0e20


def _min(a, b):
    return a if a < b else b


def _max(a, b):
    return a if a > b else b


def _div(a, b):
    """IEEE division: Python raises where C gives an infinity or a NaN."""
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def _trunc(v):
    if math.isnan(v) or not -9.2e18 < v < 9.2e18:
        return 0
    n = int(v)
    return n if n > 0 else 0


def ranksort(A, ifirst, istart, ilast, ipos):
    """1-based lists (index 0 unused)."""
    if ilast >= ifirst:
        for i in range(ifirst, ilast + 1):
            ipos[i] = i
    moved = 0
    for i in range(istart, ilast + 1):
        v = A[i]
        p = None
        for q in range(ifirst, i):
            if A[q] > v:
                p = q
                break
        if p is None:
            continue
        for q in range(i, p, -1):
            A[q] = A[q - 1]
        A[p] = v
        for q in range(ifirst, i):
            if ipos[q] >= p:
                ipos[q] += 1
        ipos[i] = p
        moved = 1
    return moved


def unitsum(n, x):
    if n <= 0:
        return
    s = 0.0
    for i in range(1, n + 1):
        s = s + x[i]
    if s == 0:
        return
    for i in range(1, n + 1):
        x[i] = x[i] / s


def qqpthxcurve(ictl, twin, npts, ibub, idew, tin, hin, xin, yin):
    """Arguments as Python sequences (0-based storage of the 1-based
    arrays). Returns (TOUT[120], NOUT[5], IOUT[120], KOUT[120], ISTAT[10])."""
    NLEV, NTARGET = ictl[0], ictl[1]
    TW = [None] + [UNDEF if v > 1.0e30 else v for v in twin]
    a, b = TW[1], TW[2]
    lo, hi = _min(a, b), _max(a, b)
    m = (lo + hi) * 0.5
    TLO = _min(lo, m - 1.0)
    THI = _max(hi, m + 1.0)
    if TW[5] > 0.1 and TW[3] > 0.1:
        TLO2, THI2 = _min(TW[3], TW[5]), _max(TW[3], TW[5])
    else:
        TLO2 = THI2 = UNDEF
    if TLO2 < 0.1:
        TLO2 = TLO
    if THI2 < 0.1:
        THI2 = THI
    TREACH = TW[3]

    TOUT = [UNDEF] * 121
    NOUT = [0] * 6
    IOUT = [0] * 121
    KOUT = [0] * 121
    ISTAT = [0] * 11
    out = lambda: (TOUT[1:], NOUT[1:], IOUT[1:], KOUT[1:], ISTAT[1:])
    if NLEV < 0:
        ISTAT[1], ISTAT[3] = 0, 2
        return out()
    NP = [0] + list(npts[:NLEV])
    IB = [0] + list(ibub[:NLEV])
    ID = [0] + list(idew[:NLEV])
    T = [0.0] + list(tin)
    H = [0.0] + list(hin)
    X = [0.0] + list(xin)
    Y = [0.0] + list(yin)
    OFF = [0] * 6
    for k in range(1, NLEV):
        OFF[k + 1] = OFF[k] + NP[k]
    TBUB = [0.0] * 6; TDEW = [0.0] * 6
    HBUB = [1e20] * 6; HDEW = [1e20] * 6
    TMINW = [1e20] * 6; TMAXW = [0.0] * 6
    HMINW = [1e20] * 6; HMAXW = [-1e20] * 6
    NARROW = [0] * 6
    HMING, HMAXG, YMAX, NPH, NY = 1e20, -1e20, 0.0, 0, 0
    if NLEV > 0:
        ISTAT[1] = ISTAT[3] = 0
        for k in range(1, NLEV + 1):
            if NP[k] <= 0:
                continue
            phasein = hasy = 0
            for j in range(1, NP[k] + 1):
                g = OFF[k] + j
                t, h = T[g], H[g]
                if j == IB[k]:
                    TBUB[k], HBUB[k] = t, h
                    if TLO2 - 0.001 <= t <= THI2 + 0.001:
                        phasein = 1
                if j == ID[k]:
                    TDEW[k], HDEW[k] = t, h
                    if t >= TLO2 - 0.001 and TBUB[k] <= THI2 + 0.001:
                        phasein = 1
                if TLO - 0.001 < t < THI + 0.001:
                    TMINW[k] = _min(TMINW[k], t); TMAXW[k] = _max(TMAXW[k], t)
                    HMINW[k] = _min(HMINW[k], h); HMAXW[k] = _max(HMAXW[k], h)
                    HMING = _min(HMING, h); HMAXG = _max(HMAXG, h)
                if 1.0e-6 < X[g] < 0.999999:
                    phasein = 1
                if Y[g] > 1.0e-6:
                    hasy = 1
                    YMAX = _max(YMAX, Y[g])
            NPH += phasein
            NY += hasy
        for k in range(1, NLEV + 1):
            if TBUB[k] > 1.0 and abs(TDEW[k] - TBUB[k]) < 0.1:
                NARROW[k] = 1
    if NPH == NLEV:
        ISTAT[1] = 1
    elif NPH > 0:
        ISTAT[1] = 2
    if NY == NLEV:
        ISTAT[2] = 1
    elif NY > 0:
        ISTAT[2] = 2
    if NY == NLEV and YMAX > 0.005:
        ISTAT[3] = 1
    elif YMAX <= 0.005:
        ISTAT[3] = 2
    if NLEV == 0:
        return out()
    TSPAN = THI - TLO
    HSCALE = _max(HMAXG - HMING, 100 * TSPAN)
    DTCLOSE = _max(0.1, 0.01 * TSPAN)
    DHCLOSE = 0.01 * HSCALE

    NPOS = 0
    # Kept for callers that skip tables the model leaves open; the model
    # now follows the library wherever the rules leave a choice.
    qqpthxcurve.open_case = False
    for k in range(1, NLEV + 1):
        n = NP[k]
        # Point screening, reach rules and ordering.
        HK = [UNDEF] * 25
        for j in range(1, n + 1):
            g = OFF[k] + j
            key = H[g]
            if T[g] < 0.1 or T[g] > 1.0e30:
                key = SCREENED
            if ictl[2] == ictl[3] and ISTAT[1] == 0 and (
                    (ictl[2] == 1 and X[g] > 1.0e-6) or (ictl[2] == 5 and X[g] < 0.999999)):
                key = SCREENED
            if NARROW[k] == 1 and IB[k] > 0 and ID[k] > 0 and 1.0e-6 < X[g] < 0.999999:
                key = SCREENED
            if j != IB[k] and j != ID[k] and (
                    (abs(T[g] - TBUB[k]) < DTCLOSE and abs(H[g] - HBUB[k]) < DHCLOSE) or
                    (abs(T[g] - TDEW[k]) < DTCLOSE and abs(H[g] - HDEW[k]) < DHCLOSE)):
                key = SCREENED
            HK[j] = key
        DTLOW, DTHIGH, LOWEXT, HIGHEXT = -10.0, 10.0, 0, 0
        if TLO2 < TMINW[k] - 10.0:
            LOWEXT = 1
        if TMAXW[k] + 10.0 < THI2:
            HIGHEXT = 1
        # Where the rules leave the outcome open, the model follows
        # the library's documented choices (so that such tables are compared
        # too): a level without an in-window point takes no reach target,
        # whose distance would be measured from the reset extents (about
        # -1e20); a level without a usable point gets no reach point; and
        # reach points that would pass 24 working points are left out, the
        # high one first.
        if TMINW[k] <= TMAXW[k]:
            if TREACH > 0.1 and TMINW[k] - 2.0 > TREACH:
                LOWEXT, DTLOW = 1, TREACH - TMINW[k]
            elif TREACH > TMAXW[k] + 2.0:
                HIGHEXT, DTHIGH = 1, TREACH - TMAXW[k]
        RANK = [0] * 25
        ranksort(HK, 1, 1, n, RANK)
        # Working curve.
        NVAL = 0
        for i in range(1, n + 1):
            if HK[i] < 1.0e19:
                NVAL = i
        if NVAL == 0:
            LOWEXT = HIGHEXT = 0
        if NVAL + LOWEXT + HIGHEXT > 24:
            HIGHEXT = 0
        if NVAL + LOWEXT + HIGHEXT > 24:
            LOWEXT = 0
        NW = NVAL + LOWEXT + HIGHEXT
        POSBUB = LOWEXT + RANK[IB[k]] if IB[k] != 0 else 0
        POSDEW = LOWEXT + RANK[ID[k]] if ID[k] != 0 else 0
        WT = [UNDEF] * 26; WH = [UNDEF] * 26; WX = [UNDEF] * 26; WY = [UNDEF] * 26
        WIDX = [0] * 26; WCLS = [0] * 26
        for j in range(1, n + 1):
            g = OFF[k] + j
            p = LOWEXT + RANK[j]
            if RANK[j] > NVAL:
                WH[p] = WT[p] = WX[p] = WY[p] = UNDEF
                continue
            WH[p], WT[p], WX[p], WY[p], WIDX[p] = H[g], T[g], X[g], Y[g], g
            c = 3
            if X[g] < 1.0e-6:
                c = 1
            if X[g] > 0.999999:
                c = 5
            if p == POSBUB:
                c = 2
            if p == POSDEW:
                c = 4
            WCLS[p] = c
        if LOWEXT == 1 or HIGHEXT == 1:
            ratio = _div(HMAXW[k] - HMINW[k], TMAXW[k] - TMINW[k])
            SLOPE = 2000.0 if ratio > 2000.0 else ratio
            ends = []
            if LOWEXT == 1:
                ends.append((1, 2, DTLOW, True))
            if HIGHEXT == 1:
                ends.append((NW, NW - 1, DTHIGH, False))
            for p, q, d, low in ends:
                WX[p], WY[p] = WX[q], WY[q]
                WT[p] = WT[q] + d
                WH[p] = d * SLOPE + WH[q]
                WIDX[p] = 0
                c = WCLS[q]
                if low:
                    c = {2: 1, 4: 3}.get(c, c)
                else:
                    c = {4: 5, 2: 3}.get(c, c)
                WCLS[p] = c
        # Interval weights.
        NI = NW - 1
        M = NTARGET - NW
        NIW = NI if M >= 1 else 0
        NADD = [0] * 25
        if NIW > 0:
            dT = lambda i: WT[i + 1] - WT[i]
            dH = lambda i: WH[i + 1] - WH[i]

            def s(i):
                return _div(dT(i), dH(i))
            WTN = [0.0] * 25; WHN = [0.0] * 25; WC = [0.0] * 25
            POSY = 1000
            WC[1] = 0.0
            WTN[1] = dT(1) / TSPAN
            WHN[1] = dH(1) / HSCALE
            if WY[1] > 1.0e-6 and WY[2] < 1.0e-6:
                POSY = 1
            LASTC, CLAST = 0, 0.0
            for p in range(2, NI + 1):
                WC[p] = 0.0
                WTN[p] = dT(p) / TSPAN
                WHN[p] = dH(p) / HSCALE
                if WY[p] > 1.0e-6 and WY[p + 1] < 1.0e-6:
                    POSY = p
                if p == POSBUB or p == POSDEW or p == POSY:
                    if LASTC > 0:
                        WC[LASTC] = WC[LASTC] + CLAST
                    LASTC = 0
                    continue
                s1, s2 = s(p - 1), s(p)
                r = _div(_min(s1, s2), _max(s1, s2))
                c = 1 - r
                if c < 0.01:
                    c = c * c / 0.01
                CLAST = _min(1.0, dT(p) * dT(p)) * c
                WC[p] = CLAST
                av = _min(1.0, dT(p - 1) * dT(p - 1)) * c
                WC[p - 1] = WC[p - 1] + av
                if LASTC == 0:
                    WC[p - 1] = WC[p - 1] + av
                LASTC = p
            for i in range(1, NI + 1):
                WTN[i] = _min(1.0, WTN[i])
            if LASTC > 0:
                WC[LASTC] = WC[LASTC] + CLAST
            unitsum(NIW, WTN); unitsum(NIW, WHN); unitsum(NIW, WC)
            W = [0.0] * 25
            for i in range(1, NIW + 1):
                W[i] = WTN[i] + WHN[i] + WC[i]
            for i in range(1, NIW + 1):
                if WT[i] < TLO - 0.001 or WT[i] > THI + 0.001:
                    W[i] = 0.2 * W[i]
                if WCLS[i] == 3 or WCLS[i + 1] == 3 or WCLS[i] == 2 or WCLS[i + 1] == 4:
                    W[i] = 2 * W[i]
                    if NARROW[k] == 1:
                        W[i] = 0.0
            SW = 0.0
            for i in range(1, NIW + 1):
                SW = SW + W[i]
            E = [0.0] * 25
            for i in range(1, NIW + 1):
                W[i] = _div(W[i], SW)
                E[i] = W[i] * (M + 1)
            # Point allocation.
            NSAVE = [0] * 25
            LASTOK = -100
            S = 0
            for kk in range(-10, 21):
                o = kk * 0.05
                for i in range(1, NIW + 1):
                    NADD[i] = _trunc(E[i] + o)
                S = sum(NADD[1:NIW + 1])
                if S >= M:
                    break
                NSAVE[1:NIW + 1] = NADD[1:NIW + 1]
                LASTOK = kk
            if S + NW > 24:
                for i in range(1, NIW + 1):
                    NADD[i] = 0 if LASTOK == -100 else NSAVE[i]
        # Output.
        if NW == 0:
            continue
        NSTART = NPOS
        KNEW = 0
        for i in range(1, NW):
            h = (WT[i + 1] - WT[i]) / (NADD[i] + 1)
            NPOS += 1
            TOUT[NPOS], IOUT[NPOS], KOUT[NPOS] = WT[i], WIDX[i], WCLS[i]
            KNEW = {2: 3, 4: 5}.get(WCLS[i], WCLS[i])
            for mm in range(1, NADD[i] + 1):
                NPOS += 1
                TOUT[NPOS] = mm * h + WT[i]
                KOUT[NPOS] = KNEW
        NPOS += 1
        TOUT[NPOS], IOUT[NPOS] = WT[NW], WIDX[NW]
        KOUT[NPOS] = WCLS[NW] if WIDX[NW] != 0 else KNEW
        NOUT[k] = NPOS - NSTART
    return out()


# The power step of the pressure levels: correctly rounded, as the
# library's own power function is, so the model owes nothing to the
# platform's pow.
def _pow(x, y):
    return pow_cr(x, y)


def qqpthxcurvepp(opt, p1, p2, p3, nlev):
    """Returns (NLEV, PLEV[5]) as the library writes them. A fixed count
    above five is capped at five, as the library does (the rules leave
    it open)."""
    PMAX = _max(_max(p1, p2), p3)
    M12 = _max(p1, p2)
    TOP = 1000000.0 if PMAX < 0.1 else PMAX
    if M12 < 0.1:
        TOP = TOP + 50000.0
    if PMAX < 0.1:
        LOW = 200000.0
    else:
        LOW = _max(0.95 * TOP, TOP - 50000.0)
        for P in (p1, p2, p3):
            if P > 0.1 and P < LOW:
                LOW = P
    R = LOW / TOP
    G = _min(0.95, (0.2 * TOP) / 5000000.0 + 0.7)
    if opt[0] == 1 and nlev != 0:
        n = nlev
    elif opt[0] == 1 or PMAX < 0.1:
        n = 2
    else:
        G2 = G * G
        G3 = G * G2
        n = 5 if R < G3 else 4 if R < G2 else 3 if R < G else 2
    if opt[1] > 0 and opt[1] < n:
        n = opt[1]
    n = min(n, 5)
    F = _pow(R, 1.0 / float(n - 1)) if n >= 3 else R
    PLEV = [UNDEF] * 6
    PLEV[1] = TOP
    for k in range(2, n + 1):
        PLEV[k] = PLEV[k - 1] * F
    return n, PLEV[1:]
