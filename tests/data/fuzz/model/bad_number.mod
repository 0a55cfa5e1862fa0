<Dc>3
<Dz>x
