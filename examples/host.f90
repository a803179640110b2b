! host.f90 -- a Fortran host driving Vornel end to end: it chooses the
! pressure levels of a stream from 10 bar to 1 bar, refines a six-point
! flash table, writes a header block of the property file to a file unit,
! reads the file back and checks every result (stop 1 on the first miss).
!
!   vornel_fortran_host [file.psf]
program host
  use vornel
  implicit none

  integer, parameter :: UNIT = 21
  character(len=256) :: path
  integer :: failures_seen = 0

  path = "host.psf"
  if (command_argument_count() >= 1) call get_command_argument(1, path)

  call levels()
  call refine_six_points()
  call write_block(trim(path))

  if (failures_seen /= 0) then
    print '(a, i0, a)', "host: ", failures_seen, " checks failed"
    stop 1
  end if
  print '(a)', "host: levels, refinement and property file as expected"

contains

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    if (.not. ok) then
      print '(2a)', "host: FAILED ", what
      failures_seen = failures_seen + 1
    end if
  end subroutine check

  subroutine levels()
    integer(c_int64_t) :: opt(2), nlev
    real(c_double) :: plev(5), p1, p2, p3
    real(c_double), parameter :: want(5) = [1000000.0_c_double, 562341.3_c_double, &
      316227.8_c_double, 177827.9_c_double, 100000.0_c_double]
    opt = 0
    nlev = 0
    p1 = 1.0e6_c_double
    p2 = 1.0e5_c_double
    p3 = 0.0_c_double
    call QQPTHXCURVEPP(opt, p1, p2, p3, nlev, plev)
    call check(nlev == 5, "five levels from 10 bar to 1 bar")
    call check(all(abs(plev - want) <= 1.0e-6_c_double * want), "the geometric levels")
    call check(plev(1) == 1.0e6_c_double, "the top level is the highest pressure")

    ! A fixed count of two: the levels are the top and the bottom.
    opt = [1_c_int64_t, 0_c_int64_t]
    nlev = 2
    call QQPTHXCURVEPP(opt, p1, p2, p3, nlev, plev)
    call check(nlev == 2 .and. plev(2) == p1 * (p2 / p1), "two fixed levels")
    call check(all(plev(3:5) == VORNEL_UNDEFINED), "unused level slots undefined")
  end subroutine levels

  subroutine refine_six_points()
    integer(c_int64_t) :: ictl(4), npts(1), ibub(1), idew(1)
    integer(c_int64_t) :: nout(5), iout(120), kout(120), istat(10)
    real(c_double) :: twin(10), tout(120), h
    real(c_double), parameter :: tin(6) = [310.0_c_double, 330.0_c_double, 330.2_c_double, &
                                           0.05_c_double, 360.0_c_double, 380.0_c_double]
    real(c_double), parameter :: hin(6) = [1000.0_c_double, 1400.0_c_double, 1420.0_c_double, &
                                           1500.0_c_double, 3000.0_c_double, 2000.0_c_double]
    real(c_double), parameter :: xin(6) = [0.0_c_double, 0.0_c_double, 0.05_c_double, &
                                           0.5_c_double, 1.0_c_double, 1.0_c_double]
    real(c_double), parameter :: yin(6) = 0.0_c_double
    integer :: m

    ictl = [1_c_int64_t, 12_c_int64_t, 3_c_int64_t, 3_c_int64_t]
    twin = 0.0_c_double
    twin(1) = 300.0_c_double
    twin(2) = 400.0_c_double
    npts = 6
    ibub = 2
    idew = 5
    call QQPTHXCURVE(ictl, twin, npts, ibub, idew, ictl, tin, hin, xin, yin, &
                     tout, nout, iout, kout, istat)
    call check(nout(1) == 12 .and. all(nout(2:5) == 0), "twelve refined points")
    call check(all(iout(1:12) == [1, 2, 0, 0, 0, 0, 0, 6, 0, 0, 5, 0]), "source positions")
    call check(all(kout(1:12) == [1, 2, 3, 3, 3, 3, 3, 5, 5, 5, 4, 5]), "phase classes")
    call check(all(istat == [1, 0, 2, 0, 0, 0, 0, 0, 0, 0]), "status")
    ! Five new points evenly in temperature from the bubble point to 380,
    ! each m x h + 330 exactly; the high reach point 10 above the dew point.
    h = (380.0_c_double - 330.0_c_double) / 6.0_c_double
    do m = 1, 5
      call check(tout(2 + m) == real(m, c_double) * h + 330.0_c_double, "new temperature")
    end do
    call check(tout(1) == 310.0_c_double .and. tout(11) == 360.0_c_double .and. &
               tout(12) == 370.0_c_double, "working temperatures")
    call check(all(tout(13:120) == VORNEL_UNDEFINED) .and. all(iout(13:120) == 0), &
               "unused output slots")
  end subroutine refine_six_points

  subroutine write_block(file)
    character(len=*), intent(in) :: file
    character(len=40) :: sname
    character(len=128) :: line(4)
    real(c_double) :: vals(10)
    integer(c_int64_t) :: kind, n
    integer :: rc, io, nrec, lun
    integer(c_int64_t) :: lost

    sname = "My stream name"
    vals = VORNEL_UNDEFINED
    vals(1) = 123456.0_c_double
    kind = 3
    n = 4
    call check(vornel_open(UNIT, file) == 0, "open the unit")
    call UUWRITEPSF(kind, int(UNIT, c_int32_t), n, vals, sname)
    rc = vornel_close(UNIT, lost)
    call check(rc == 0 .and. lost == 0, "close the unit without failures")

    open (newunit=lun, file=file, status="old", action="read", iostat=io)
    call check(io == 0, "read the file back")
    if (io /= 0) return
    nrec = 0
    do
      if (nrec == size(line)) exit
      read (lun, '(a)', iostat=io) line(nrec + 1)
      if (io /= 0) exit
      nrec = nrec + 1
    end do
    close (lun)
    call check(nrec == 3, "three records")
    if (nrec < 3) return
    call check(line(1) == "301 " // sname, "header record")
    call check(line(2) == "302             4." // repeat(repeat(" ", 13) // "*", 5), &
               "record 302")
    call check(line(3) == "303   123.45600000" // repeat(repeat(" ", 13) // "*", 5), &
               "record 303")
  end subroutine write_block

end program host
