! vornel_close with the connection's failure count, and the one-argument
! form hosts already call. Each case connects a unit (or not), writes one
! header block of three records, closes, and compares the outcome.
program close_counted
  use vornel
  implicit none

  integer, parameter :: EBADF = 9, EINVAL = 22, ENOSPC = 28
  integer :: failed = 0
  logical :: full

  inquire (file="/dev/full", exist=full)

  !        unit  target        blocks  close rc  count
  call case(31, "/dev/null",   1,      0,        0_c_int64_t, "a good file")
  call case(32, "/dev/null",   0,      0,        0_c_int64_t, "nothing written")
  if (full) then
    call case(33, "/dev/full", 1,      ENOSPC,   3_c_int64_t, "a full device")
    call case(34, "/dev/full", 2,      ENOSPC,   6_c_int64_t, "two blocks to a full device")
  end if
  call case(35, "",            1,      EBADF,    3_c_int64_t, "a unit never connected")
  call case(100, "",           0,      EINVAL,   -1_c_int64_t, "no such unit")
  call case(-1, "",            0,      EINVAL,   -1_c_int64_t, "a negative unit")

  call reconnected()
  call one_argument()

  if (failed /= 0) then
    print '(a, i0, a)', "close: ", failed, " checks failed"
    stop 1
  end if

contains

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    if (.not. ok) then
      print '(2a)', "FAILED: ", what
      failed = failed + 1
    end if
  end subroutine check

  subroutine header(unit)
    integer, intent(in) :: unit
    character(len=40) :: sname = "Closing"
    real(c_double) :: vals(10)
    vals = VORNEL_UNDEFINED
    vals(1) = 1000.0_c_double
    call UUWRITEPSF(3_c_int64_t, int(unit, c_int32_t), 4_c_int64_t, vals, sname)
  end subroutine header

  subroutine case(unit, path, blocks, want_rc, want_lost, what)
    integer, intent(in) :: unit, blocks, want_rc
    character(len=*), intent(in) :: path, what
    integer(c_int64_t), intent(in) :: want_lost
    integer(c_int64_t) :: lost
    integer :: i, rc
    if (len(path) > 0) call check(vornel_open(unit, path) == 0, what // ": open")
    do i = 1, blocks
      call header(unit)
    end do
    lost = -7
    rc = vornel_close(unit, lost)
    if (rc /= want_rc .or. lost /= want_lost) then
      print '(a, a, i0, a, i0, a, i0, a, i0)', what, ": close gave ", rc, " with ", lost, &
            " lost, not ", want_rc, " with ", want_lost
      failed = failed + 1
    end if
  end subroutine case

  ! The count belongs to the connection closed: a unit connected again
  ! after a failing connection starts from none.
  subroutine reconnected()
    integer(c_int64_t) :: lost
    integer :: rc
    if (full) then
      call check(vornel_open(36, "/dev/full") == 0, "reconnect: open the full device")
      call header(36)
      rc = vornel_close(36, lost)
      call check(rc == ENOSPC .and. lost == 3, "reconnect: first close")
    end if
    call check(vornel_open(36, "/dev/null") == 0, "reconnect: open a good file")
    call header(36)
    rc = vornel_close(36, lost)
    call check(rc == 0 .and. lost == 0, "reconnect: its own count only")
  end subroutine reconnected

  ! The form without the count, and vornel_failures after it, still work
  ! for a host that runs on one thread.
  subroutine one_argument()
    integer(c_int64_t) :: lost
    integer :: rc
    call check(vornel_open(37, "/dev/null") == 0, "one argument: open")
    call header(37)
    ! Fortran may evaluate the operands of .and. in either order, or only
    ! one: each call gets a statement of its own.
    rc = vornel_close(37)
    lost = vornel_failures(37)
    call check(rc == 0 .and. lost == 0, "one argument: good file")
    if (.not. full) return
    call check(vornel_open(37, "/dev/full") == 0, "one argument: open the full device")
    call header(37)
    rc = vornel_close(37)
    lost = vornel_failures(37)
    call check(rc == ENOSPC .and. lost == 3, "one argument: full device")
  end subroutine one_argument

end program close_counted
